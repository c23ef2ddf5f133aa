// vasselin.dll as a COM server: class object, creation by ProgID on an apartment thread,
// names and calls through IDispatch, and when the DLL may be unloaded.
#include <gtest/gtest.h>

#include <objbase.h>

#include <vector>

#include "ControlObjectStandIn.h"
#include "ExpectedDispatch.h"
#include "OposCodes.h"
#include "RegisteredServer.h"
#include "TestSupport.h"

namespace {

using costandin::Arg;

// {2E6C5238-F6D2-4109-9183-C5081F13134C}
const CLSID kClsid = {0x2e6c5238, 0xf6d2, 0x4109, {0x91, 0x83, 0xc5, 0x08, 0x1f, 0x13, 0x13, 0x4c}};
// ProgID through which both ByProgId and CreatedDirectly create the object.
const wchar_t kProgId[] = L"OPOS.POSPRINTER.SO.KVR.CORE.TBXQD";

using GetClassObjectFn = HRESULT(WINAPI*)(REFCLSID, REFIID, void**);
using PlainFn = HRESULT(WINAPI*)();

// The suite loads and registers the server once. The two exports are resolved by name and shared
// by every test through static members.
class ComServer : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Stops setup if the helper failed an assertion inside itself.
    ASSERT_NO_FATAL_FAILURE(sotest::LoadAndRegisterServer(&module_));
    // The cast goes through void* to turn the FARPROC into the typed entry point.
    getClassObject_ = reinterpret_cast<GetClassObjectFn>(
        reinterpret_cast<void*>(GetProcAddress(module_, "DllGetClassObject")));
    canUnloadNow_ =
        reinterpret_cast<PlainFn>(reinterpret_cast<void*>(GetProcAddress(module_, "DllCanUnloadNow")));
    ASSERT_NE(getClassObject_, nullptr);
    ASSERT_NE(canUnloadNow_, nullptr);
  }

  static HMODULE module_;
  static GetClassObjectFn getClassObject_;
  static PlainFn canUnloadNow_;
};
HMODULE ComServer::module_ = nullptr;
GetClassObjectFn ComServer::getClassObject_ = nullptr;
PlainFn ComServer::canUnloadNow_ = nullptr;

TEST_F(ComServer, ClassObjectOnlyForItsClsid) {
  // Preset to non-null so the test shows that a refused call clears the out pointer.
  void* object = reinterpret_cast<void*>(1);
  // IID_IDispatch stands here as a class id the server doesn't serve.
  EXPECT_EQ(getClassObject_(IID_IDispatch, IID_IClassFactory, &object), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(object, nullptr);
  IClassFactory* factory = nullptr;
  ASSERT_EQ(getClassObject_(kClsid, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
  // Any non-null outer asks for aggregation, which the factory must refuse.
  IUnknown* outer = reinterpret_cast<IUnknown*>(factory);
  void* instance = reinterpret_cast<void*>(1);
  EXPECT_EQ(factory->CreateInstance(outer, IID_IUnknown, &instance), CLASS_E_NOAGGREGATION);
  EXPECT_EQ(instance, nullptr);
  // CreateInstance with an interface the object lacks fails with E_NOINTERFACE.
  EXPECT_EQ(factory->CreateInstance(nullptr, IID_IClassFactory, &instance), E_NOINTERFACE);
  factory->Release();
}

TEST_F(ComServer, UnloadIsAllowedOnlyWithoutObjectsAndLocks) {
  // Starts from S_OK, so no earlier test may leave an object, factory or lock behind.
  ASSERT_EQ(canUnloadNow_(), S_OK);
  IClassFactory* factory = nullptr;
  ASSERT_EQ(getClassObject_(kClsid, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
  // The factory reference alone already keeps the DLL loaded.
  EXPECT_EQ(canUnloadNow_(), S_FALSE) << "a factory reference";
  IDispatch* so = nullptr;
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(&so)), S_OK);
  EXPECT_EQ(factory->LockServer(TRUE), S_OK);
  factory->Release();
  EXPECT_EQ(canUnloadNow_(), S_FALSE) << "an object and a lock";
  EXPECT_EQ(factory->LockServer(FALSE), S_OK);
  EXPECT_EQ(canUnloadNow_(), S_FALSE) << "the object";
  so->Release();
  // Only once both the lock and the object are gone may the DLL unload.
  EXPECT_EQ(canUnloadNow_(), S_OK) << "after the last object";
}

class ByProgId : public ComServer {
 protected:
  void SetUp() override { ASSERT_EQ(co_.Create(kProgId), S_OK); }
  costandin::ControlObject co_;
};

// An object made by ProgID and called directly, on the stand-in's apartment thread but with
// no Control Object in between: a Control Object passes nothing but OpenService to an object
// that is not open.
class CreatedDirectly : public ComServer {
 protected:
  void SetUp() override {
    object_ = co_.CreateDirectly(kProgId);
    ASSERT_NE(object_, nullptr);
  }
  void TearDown() override {
    if (object_) co_.ReleaseDirectly(object_);
  }
  long Call(const wchar_t* name, const std::vector<Arg>& args = {}) {
    return co_.CallDirectly(object_, name, args);
  }
  costandin::ControlObject co_;
  IDispatch* object_ = nullptr;
};

TEST_F(CreatedDirectly, EveryNameAControlObjectLooksUpResolves) {
  auto idOf = [&](const wchar_t* name, DISPID* id) {
    HRESULT hr = E_FAIL;
    co_.RunOnThread([&] {
      LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
      hr = object_->GetIDsOfNames(IID_NULL, names, 1, LOCALE_SYSTEM_DEFAULT, id);
    });
    return hr;
  };
  for (const ExpectedName& row : kExpectedNames) {
    DISPID id = -7;
    // The expected dispid is streamed so a failure names its row.
    EXPECT_EQ(idOf(row.name, &id), S_OK) << row.dispid;
    EXPECT_EQ(id, row.dispid);
  }
  DISPID id = 0;
  EXPECT_EQ(idOf(L"NoSuchMethod", &id), DISP_E_UNKNOWNNAME);
}

// The object answers as closed before OpenService.
TEST_F(CreatedDirectly, TheObjectAnswersAsClosedBeforeOpenService) {
  EXPECT_EQ(Call(L"ClaimDevice", {Arg::Long(1000)}), OPOS_E_CLOSED);
  EXPECT_EQ(Call(L"Claim", {Arg::Long(-1)}), OPOS_E_CLOSED);
  EXPECT_EQ(Call(L"ReleaseDevice"), OPOS_E_CLOSED);
  // The output methods answer not-claimed here, where the claim methods answer closed.
  EXPECT_EQ(Call(L"PrintNormal", {Arg::Long(2), Arg::Text(L"Hello\n")}), OPOS_E_NOTCLAIMED);
  EXPECT_EQ(Call(L"GetPropertyNumber", {Arg::Long(6)}), OPOS_E_NOTCLAIMED)
      << "ResultCode of the last method";
  // data and text are passed by reference. The BSTR is freed after the call.
  long data = 3;
  BSTR text = SysAllocString(L"");
  EXPECT_EQ(Call(L"DirectIO", {Arg::Long(1), Arg::LongRef(&data), Arg::TextRef(&text)}),
            OPOS_E_NOTCLAIMED);
  SysFreeString(text);
  // COFreezeEvents answers 0 even on a closed object.
  EXPECT_EQ(Call(L"COFreezeEvents", {Arg::Long(1)}), 0);
  EXPECT_EQ(Call(L"CloseService"), OPOS_E_CLOSED);
}

TEST_F(CreatedDirectly, ServiceObjectVersionComesFromTheDllsVersion) {
  EXPECT_EQ(Call(L"GetPropertyNumber", {Arg::Long(8)}), 1014001) << "1.14.1.2";
}

// Before OpenService the Control Object answers for itself, as the standard one does: 101
// for every method and for ResultCode, property writes do nothing, and none of it reaches
// the object it holds. A failed OpenService gives the Control Object's reference back; its
// OpenResult is kept, and ResultCode still reads 101.
TEST_F(ByProgId, AClosedControlObjectAnswersForItself) {
  // The Control Object's held object is read directly before anything else, to give baselines for
  // later.
  IDispatch* held = co_.Object();
  const long objectResultCode = co_.CallDirectly(held, L"GetPropertyNumber", {Arg::Long(6)});
  const long objectRecNearEnd = co_.CallDirectly(held, L"GetPropertyNumber", {Arg::Long(8013)});
  EXPECT_EQ(co_.CallLong(L"ClaimDevice", {Arg::Long(1000)}), OPOS_E_CLOSED);
  EXPECT_EQ(co_.CallLong(L"ReleaseDevice"), OPOS_E_CLOSED);
  EXPECT_EQ(co_.CallLong(L"CloseService"), OPOS_E_CLOSED);
  EXPECT_EQ(co_.CallLong(L"PrintNormal", {Arg::Long(2), Arg::Text(L"Hello\n")}), OPOS_E_CLOSED);
  EXPECT_EQ(co_.CallLong(L"GetPropertyNumber", {Arg::Long(6)}), OPOS_E_CLOSED) << "ResultCode";
  EXPECT_EQ(co_.CallLong(L"GetPropertyNumber", {Arg::Long(9)}), 1) << "State closed";
  DISPID setNumber = 0;
  ASSERT_EQ(co_.GetIDsOfNames(L"SetPropertyNumber", &setNumber), S_OK);
  VARIANT none;
  VariantInit(&none);
  // Writes the baseline plus one, so a write that reached the object would change the direct read
  // below.
  EXPECT_EQ(co_.Invoke(setNumber, {Arg::Long(8013), Arg::Long(objectRecNearEnd + 1)}, &none), S_OK);
  VariantClear(&none);
  EXPECT_EQ(co_.CallDirectly(held, L"GetPropertyNumber", {Arg::Long(6)}), objectResultCode)
      << "no call reached the object";
  EXPECT_EQ(co_.CallDirectly(held, L"GetPropertyNumber", {Arg::Long(8013)}), objectRecNearEnd)
      << "no property write reached the object";
  // Opens a device name with no key; the failure must also release the held object.
  EXPECT_EQ(co_.CallLong(L"OpenService", {Arg::Text(L"POSPrinter"),
                                          Arg::Text(L"SoComTestNoSuchDevice"), Arg::Sink()}),
            OPOS_E_NOSERVICE);
  EXPECT_FALSE(co_.HasObject());
  // With the object released, nothing in the server keeps the DLL loaded.
  EXPECT_EQ(canUnloadNow_(), S_OK) << "the object went with the failed open";
  // The failed open's result stays readable after the failure.
  EXPECT_EQ(co_.CallLong(L"GetOpenResult"), 302);
  EXPECT_EQ(co_.CallLong(L"GetPropertyNumber", {Arg::Long(6)}), OPOS_E_CLOSED);
  // The failed open must leave no reference to the sink.
  EXPECT_EQ(co_.SinkReferences(), 0);
}

TEST_F(ByProgId, TheDllMayBeUnloadedAfterTheLastObject) {
  // Drops the only reference, so the DLL may unload.
  co_.ReleaseObject();
  EXPECT_EQ(canUnloadNow_(), S_OK);
}

}  // namespace
