// The pseudo-terminal that serial clients open. The simulator keeps a descriptor of the
// terminal side itself, so the master does not fail while no client has it open and clients
// can open and close it one after another.
#pragma once

#include <string>

class CPseudoTerminal {
public:
    CPseudoTerminal() = default;
    CPseudoTerminal(const CPseudoTerminal&) = delete;
    CPseudoTerminal& operator=(const CPseudoTerminal&) = delete;
    ~CPseudoTerminal();

    // An error text, empty on success.
    std::string Open();
    // Hands the non-blocking master descriptor to its connection, which closes it.
    int TakeMaster();
    int TerminalFd() const { return terminal; }
    // Closes the terminal side, so clients holding it see it gone.
    void Close();
    std::string Resource() const { return "ASRL" + path + "::INSTR"; }

private:
    int master = -1;
    int terminal = -1;
    std::string path;
};
