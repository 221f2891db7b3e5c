/*
 * Tests the module's COM-style contract through the fixture. The contract covers which class and
 * interface ids the class object and the controls answer, and how live objects and factory locks
 * keep DllCanUnloadNow at S_FALSE. It also covers the shared identity of a control's interfaces,
 * the binary state of IPersistState, and the Qt meta-object serving as type library. Each test
 * releases every reference it takes, because canUnloadNow returns to S_OK only when none remain.
 */
#include "ModuleFixture.h"

#include <QMetaClassInfo>
#include <QMetaProperty>
#include <QWidget>

#include <array>
#include <thread>

using namespace busdial;

namespace {

class ModuleTest : public ModuleFixture {
protected:
    // The temporary factory is released at once, so only the returned control, which the caller
    // must Release, keeps the module in use.
    IVtBusdial* NewControl() const
    {
        IClassFactory* factory = Factory();
        void* control = nullptr;
        EXPECT_EQ(factory->CreateInstance(nullptr, IID_IVtBusdial, &control), S_OK);
        factory->Release();
        return static_cast<IVtBusdial*>(control);
    }
};

TEST_F(ModuleTest, ClassObjectOnlyForTheControlsClassId)
{
    const Guid otherClass{0xEF9ACFA3, 0xF738, 0x481A, {0x9F, 0x35, 0x59, 0x23, 0xC3, 0x73, 0x94, 0x7C}};
    const struct {
        const Guid* clsid;
        const Guid* iid;
        HRESULT status;
    } cases[] = {
        {&CLSID_VtBusdial, &IID_IClassFactory, S_OK},
        {&CLSID_VtBusdial, &IID_IUnknown, S_OK},
        {&CLSID_VtBusdial, &IID_IVtBusdial, E_NOINTERFACE},
        {&otherClass, &IID_IClassFactory, CLASS_E_CLASSNOTAVAILABLE},
        {&LIBID_BUSDIALLib, &IID_IClassFactory, CLASS_E_CLASSNOTAVAILABLE},
        {nullptr, &IID_IClassFactory, E_POINTER},
    };
    for (const auto& [clsid, iid, status] : cases) {
        // Preset to a non-null value so that a failing call is seen to null the pointer.
        void* object = reinterpret_cast<void*>(1);
        EXPECT_EQ(getClassObject(clsid, iid, &object), status) << (clsid ? GuidToString(*clsid) : "null");
        EXPECT_EQ(object != nullptr, status == S_OK);
        if (object)
            static_cast<IUnknown*>(object)->Release();
    }
    EXPECT_EQ(getClassObject(&CLSID_VtBusdial, &IID_IClassFactory, nullptr), E_POINTER);

    IClassFactory* first = Factory();
    IClassFactory* second = Factory();
    // Asking twice gives the same object: one factory for the module's life.
    EXPECT_EQ(first, second) << "one factory for the module's life";
    first->Release();
    second->Release();
}

TEST_F(ModuleTest, ModuleStaysLoadedWhileAControlLivesOrTheFactoryIsLocked)
{
    ASSERT_EQ(canUnloadNow(), S_OK);
    IVtBusdial* control = NewControl();
    ASSERT_TRUE(control);
    EXPECT_EQ(canUnloadNow(), S_FALSE);

    IClassFactory* factory = Factory();
    EXPECT_EQ(factory->LockServer(1), S_OK);
    control->Release();
    EXPECT_EQ(canUnloadNow(), S_FALSE) << "the factory lock still holds";
    EXPECT_EQ(factory->LockServer(0), S_OK);
    EXPECT_EQ(canUnloadNow(), S_OK);

    // An unlock without a lock is refused and must not hide a live control.
    control = NewControl();
    // An unlock without a matching lock is refused without lowering the count, so the live control
    // still keeps the module loaded.
    EXPECT_EQ(factory->LockServer(0), E_UNEXPECTED);
    EXPECT_EQ(canUnloadNow(), S_FALSE);
    control->Release();
    EXPECT_EQ(canUnloadNow(), S_OK);
    factory->Release();
}

TEST_F(ModuleTest, CreateInstanceFailuresLeaveNothingBehind)
{
    IClassFactory* factory = Factory();
    const struct {
        IUnknown* outer;
        const Guid* iid;
        HRESULT status;
    } cases[] = {
        {nullptr, &IID_IClassFactory, E_NOINTERFACE},
        {nullptr, &LIBID_BUSDIALLib, E_NOINTERFACE},
        {factory, &IID_IUnknown, CLASS_E_NOAGGREGATION},
    };
    for (const auto& [aggregate, iid, status] : cases) {
        // Preset to a non-null value so that the call is seen to null it. canUnloadNow then shows
        // whether the refused object was destroyed.
        void* object = reinterpret_cast<void*>(1);
        EXPECT_EQ(factory->CreateInstance(aggregate, *iid, &object), status) << GuidToString(*iid);
        EXPECT_EQ(object, nullptr);
        EXPECT_EQ(canUnloadNow(), S_OK) << "a refused object must be destroyed again";
    }
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IVtBusdial, nullptr), E_POINTER);

    // Off the user-interface thread a widget cannot be made; that is a status, not an abort.
    HRESULT status = S_OK;
    void* object = nullptr;
    // The call runs on a new thread, and the status must say the thread is wrong rather than the
    // process aborting.
    std::thread([&] { status = factory->CreateInstance(nullptr, IID_IVtBusdial, &object); }).join();
    EXPECT_EQ(status, RPC_E_WRONG_THREAD);
    EXPECT_EQ(object, nullptr);
    factory->Release();
}

// IUnknown asked through either interface gives the same pointer. The module stays in use until
// the last of the four references, the IPersistState one, is released.
TEST_F(ModuleTest, InterfacesOfOneControlShareItsIdentityAndLifetime)
{
    IVtBusdial* control = NewControl();
    void* persist = nullptr;
    void* unknownFromPersist = nullptr;
    void* unknownFromControl = nullptr;
    ASSERT_EQ(control->QueryInterface(IID_IPersistState, &persist), S_OK);
    ASSERT_EQ(static_cast<IPersistState*>(persist)->QueryInterface(IID_IUnknown, &unknownFromPersist), S_OK);
    ASSERT_EQ(control->QueryInterface(IID_IUnknown, &unknownFromControl), S_OK);
    EXPECT_EQ(unknownFromPersist, unknownFromControl);
    void* none = reinterpret_cast<void*>(1);
    EXPECT_EQ(control->QueryInterface(IID_IClassFactory, &none), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);

    control->Release();
    static_cast<IUnknown*>(unknownFromPersist)->Release();
    static_cast<IUnknown*>(unknownFromControl)->Release();
    EXPECT_EQ(canUnloadNow(), S_FALSE);
    static_cast<IPersistState*>(persist)->Release();
    EXPECT_EQ(canUnloadNow(), S_OK);
}

TEST_F(ModuleTest, SavedStateSetsOnlyTheSizeAndRefusesNewerVersions)
{
    using State = std::array<std::uint8_t, kSavedStateSize>;
    // Three little-endian fields: a 16-bit version in bytes 0–1 (0x0300 = 768), then 32-bit values
    // at 4–7 (0x124B = 4683) and 8–11 (0x0A70 = 2672).
    const State templateState{0x00, 0x03, 0, 0, 0x4B, 0x12, 0, 0, 0x70, 0x0A, 0, 0}; // 768, 4683, 2672
    const struct {
        const char* what;
        State state;
        std::size_t size;
        HRESULT status;
    } cases[] = {
        {"the templates' state", templateState, kSavedStateSize, S_OK},
        {"an older version", {0xFF, 0x02, 0, 0, 0x4B, 0x12, 0, 0, 0x70, 0x0A, 0, 0}, kSavedStateSize, S_OK},
        {"version 769", {0x01, 0x03, 0, 0, 0x4B, 0x12, 0, 0, 0x70, 0x0A, 0, 0}, kSavedStateSize, E_FAIL},
        {"a short state", templateState, kSavedStateSize - 1, E_FAIL},
        {"a size no window takes", {0x00, 0x03, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0x70, 0x0A, 0, 0}, kSavedStateSize, E_INVALIDARG},
    };
    // Version 767 (0x02FF) loads and 769 is refused. A short buffer and a width no window takes
    // fail, leaving the size as it was. Save always writes version 768.
    for (const auto& [what, state, size, status] : cases) {
        IVtBusdial* control = NewControl();
        void* object = nullptr;
        ASSERT_EQ(control->QueryInterface(IID_IPersistState, &object), S_OK);
        auto* persist = static_cast<IPersistState*>(object);
        QWidget* window = control->Window();
        const QString resource = window->property("ResourceString").toString();
        const QSize before = window->size();

        EXPECT_EQ(persist->Load(state.data(), size), status) << what;
        State saved{};
        ASSERT_EQ(persist->Save(saved.data(), saved.size()), S_OK);
        EXPECT_EQ(saved[0] | saved[1] << 8, 768) << what;
        if (status == S_OK) {
            // 2540 units per inch: at 96 dpi, 4683 × 96 / 2540 ≈ 177 pixels. The saved width may
            // differ by one pixel's worth of units, 2540 / 96 ≈ 26.5.
            const double width = 4683.0 * window->logicalDpiX() / 2540;
            EXPECT_NEAR(window->width(), width, 0.5) << what;
            const std::uint32_t savedWidth = saved[4] | saved[5] << 8 | saved[6] << 16 | saved[7] << 24;
            EXPECT_NEAR(double(savedWidth), 4683.0, 2540.0 / window->logicalDpiX()) << what;
        } else {
            EXPECT_EQ(window->size(), before) << what;
        }
        // The state holds only the size; ResourceString is neither saved nor loaded.
        EXPECT_EQ(window->property("ResourceString").toString(), resource) << "no property travels: " << what;
        persist->Release();
        control->Release();
    }
}

// The class info holds the help strings and maps each "DispId n" to a property name. Each property
// must have the expected type and writability, with IsGPIB read-only.
TEST_F(ModuleTest, MetaObjectServesAsTheTypeLibrary)
{
    IVtBusdial* control = NewControl();
    const QMetaObject* meta = control->Window()->metaObject();
    const auto info = [&](const QByteArray& name) {
        const int index = meta->indexOfClassInfo(name);
        return index < 0 ? QByteArray("(missing)") : QByteArray(meta->classInfo(index).value());
    };
    EXPECT_EQ(QByteArray(meta->className()), "VtBusdial");
    EXPECT_EQ(info("HelpString"), "VtBusdial Class");
    EXPECT_EQ(info("InterfaceHelpString"), "IVtBusdial Interface");
    EXPECT_EQ(info("TypeLibraryHelpString"), "Busdial 1.0 Type Library");

    const struct {
        int dispId;
        const char* name;
        int type;
        bool writable;
    } properties[] = {
        {DISPID_IsGPIB, "IsGPIB", QMetaType::Int, false},
        {DISPID_ResourceString, "ResourceString", QMetaType::QString, true},
        {DISPID_RS232Enabled, "RS232Enabled", QMetaType::Int, true},
        {DISPID_GPIBEnabled, "GPIBEnabled", QMetaType::Int, true},
    };
    for (const auto& [dispId, name, type, writable] : properties) {
        EXPECT_EQ(info("DispId " + QByteArray::number(dispId)), name);
        EXPECT_EQ(info(QByteArray("HelpString ") + name), QByteArray("property ") + name);
        const QMetaProperty property = meta->property(meta->indexOfProperty(name));
        EXPECT_EQ(property.typeId(), type) << name;
        EXPECT_EQ(property.isWritable(), writable) << name;
    }
    control->Release();
}

} // namespace
