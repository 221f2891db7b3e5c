// One VISA connection to the Q880: opening, command lines, queries, system modes, error state.
#pragma once

#include "Pause.h"
#include "visa.h"

#include <atomic>
#include <mutex>
#include <string>

class CInstrumentSession {
public:
    explicit CInstrumentSession(std::string resource);
    CInstrumentSession(const CInstrumentSession&) = delete;
    CInstrumentSession& operator=(const CInstrumentSession&) = delete;

    virtual bool SaveState(int index);
    virtual bool RecallState(int index);
    virtual ~CInstrumentSession();

    bool Open();
    bool EnsureOpen();
    bool Write(const std::string& command);
    bool Query(const std::string& command, std::string& reply);
    bool SetSystemMode(const std::string& mode);
    bool ResetInstrument();
    bool SetTimeout(ViUInt32 milliseconds);
    bool RecordError(ViStatus status);

    bool HasError() const;
    std::string GetErrorText() const;
    std::string TakeErrorText();

    void SetPause(Pause pause);
    const std::string& ResourceString() const { return resourceString; }
    bool IsSerial() const;

protected:
    // Error state writes. With `onlyWhile`, the error is recorded only while that flag is set,
    // checked under the error lock, so a worker cannot overwrite what another thread recorded
    // after clearing the flag.
    void SetError(const std::string& text, const std::atomic<bool>* onlyWhile = nullptr);
    bool RecordError(ViStatus status, const std::atomic<bool>* onlyWhile);
    void ClearError();
    void ClearErrorFlag();
    void Wait(std::chrono::milliseconds duration) const;

    std::atomic<bool> errorFlag{false};
    std::string errorText;
    ViUInt32 timeoutMs = 60000;
    ViSession rmSession = VI_NULL;
    ViSession instrSession = VI_NULL;
    std::string resourceString;
    bool isOpen = false;
    bool scpiMode = true;
    ViUInt32 baudRate = 9600;
    ViUInt16 dataBits = 8;
    ViUInt16 stopBits = VI_ASRL_STOP_ONE;
    ViUInt16 parity = VI_ASRL_PAR_NONE;
    ViUInt16 flowControl = VI_ASRL_FLOW_NONE;

private:
    // Shared steps of Open and EnsureOpen; the status of the last serial attribute is returned.
    bool OpenSession(ViStatus& sendEndStatus);

    mutable std::mutex errorMutex;
    Pause pause = RealPause();
};
