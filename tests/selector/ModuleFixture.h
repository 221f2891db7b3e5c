// The selector module as a host loads it, with its entry points, and a temporary home so no test
// touches the user's classes root.
#pragma once

#include "BusdialIds.h"
#include "TestHome.h"

#include <QLibrary>

#include <gtest/gtest.h>

// Loads the built module afresh for each test and resolves its four exported entry points. A test
// stops if loading fails or any entry point is missing. home is declared first, so the temporary
// home exists before the module is loaded.
class ModuleFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(module.load()) << module.errorString().toStdString();
        canUnloadNow = reinterpret_cast<busdial::DllCanUnloadNowFn>(module.resolve("DllCanUnloadNow"));
        getClassObject = reinterpret_cast<busdial::DllGetClassObjectFn>(module.resolve("DllGetClassObject"));
        registerServer = reinterpret_cast<busdial::DllRegisterServerFn>(module.resolve("DllRegisterServer"));
        unregisterServer = reinterpret_cast<busdial::DllUnregisterServerFn>(module.resolve("DllUnregisterServer"));
        ASSERT_TRUE(canUnloadNow && getClassObject && registerServer && unregisterServer);
    }

    // Returns the class factory of the control, with one reference the caller must Release. On
    // failure it records a non-fatal error and returns what the call left in the pointer.
    busdial::IClassFactory* Factory() const
    {
        void* factory = nullptr;
        EXPECT_EQ(getClassObject(&busdial::CLSID_VtBusdial, &busdial::IID_IClassFactory, &factory), busdial::S_OK);
        return static_cast<busdial::IClassFactory*>(factory);
    }

    TestHome home;
    QLibrary module{QStringLiteral(BUSDIAL_MODULE)};
    busdial::DllCanUnloadNowFn canUnloadNow = nullptr;
    busdial::DllGetClassObjectFn getClassObject = nullptr;
    busdial::DllRegisterServerFn registerServer = nullptr;
    busdial::DllUnregisterServerFn unregisterServer = nullptr;
};
