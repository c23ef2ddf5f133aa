#include "ControlObjectStandIn.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <set>

namespace costandin {

namespace {

constexpr UINT kRunTask = WM_APP + 1;

struct SinkMethod {
  const wchar_t* name;
  DISPID id;
  UINT argc;
};
const SinkMethod kSinkMethods[] = {
    {L"SODirectIO", 1, 3},
    {L"SOError", 2, 4},
    {L"SOOutputComplete", 3, 1},
    {L"SOStatusUpdate", 4, 1},
};

long ReadLong(const VARIANT* value) {
  if (V_VT(value) == (VT_BYREF | VT_I4)) return V_I4REF(value) ? *V_I4REF(value) : 0;
  VARIANT number;
  VariantInit(&number);
  if (FAILED(VariantChangeType(&number, const_cast<VARIANT*>(value), 0, VT_I4))) return 0;
  return V_I4(&number);
}

std::wstring ReadText(const VARIANT* value) {
  BSTR text = nullptr;
  if (V_VT(value) == (VT_BYREF | VT_BSTR)) {
    text = V_BSTRREF(value) ? *V_BSTRREF(value) : nullptr;
  } else if (V_VT(value) == VT_BSTR) {
    text = V_BSTR(value);
  }
  return text ? std::wstring(text, SysStringLen(text)) : std::wstring();
}

// A method's answer, read as the Control Object reads OPOS result codes.
bool AnsweredSuccess(const VARIANT* result) {
  VARIANT number;
  VariantInit(&number);
  if (FAILED(VariantChangeType(&number, const_cast<VARIANT*>(result), 0, VT_I4))) return false;
  return V_I4(&number) == 0;
}

// The Control Object's window: events fired from other threads wait here. In the WM_USER
// range, which Close clears.
constexpr UINT kPostedEvent = WM_USER + 2;
constexpr UINT kUserRangeLast = 0x7FFF;
constexpr UINT kRepostMs = 100;
const wchar_t kWindowClass[] = L"KvrControlObjectStandIn";

// The Control Object's own DISPIDs, by name; the service object's are looked up per call.
constexpr DISPID kOwnIdBase = 0x40000000;
enum : long { kClosedResult = 101, kIllegalResult = 106, kNoServiceResult = 104 };
enum : long { kOpenResultAlreadyOpen = 301 };

// A property read of ResultCode (pidx 6).
bool ReadsResultCode(const DISPPARAMS* params) {
  return params && params->cArgs == 1 && ReadLong(&params->rgvarg[0]) == 6;
}

void SetLong(VARIANT* result, long value) {
  if (!result) return;
  VariantClear(result);
  V_VT(result) = VT_I4;
  V_I4(result) = value;
}

// An event fired on another thread, on that thread's stack while it waits.
struct PostedEvent {
  EventRecord event;
  long* errorResponse = nullptr;
  HANDLE done = nullptr;
};

// A call's arguments as DISPPARAMS wants them (the last one first); owns the BSTRs it made.
class PackedArgs {
 public:
  PackedArgs(const std::vector<Arg>& args, IDispatch* sink) : m_values(args.size()) {
    for (size_t i = 0; i < args.size(); ++i) Pack(args[i], sink, &m_values[args.size() - 1 - i]);
    m_params = {m_values.empty() ? nullptr : m_values.data(), nullptr,
                static_cast<UINT>(m_values.size()), 0};
  }
  ~PackedArgs() {
    for (VARIANTARG& v : m_values)
      if (V_VT(&v) == VT_BSTR) SysFreeString(V_BSTR(&v));
  }
  PackedArgs(const PackedArgs&) = delete;
  PackedArgs& operator=(const PackedArgs&) = delete;
  DISPPARAMS* Params() { return &m_params; }

 private:
  static void Pack(const Arg& a, IDispatch* sink, VARIANTARG* v) {
    VariantInit(v);
    switch (a.kind) {
      case Arg::kLong: V_VT(v) = VT_I4; V_I4(v) = a.number; break;
      case Arg::kText:
        V_VT(v) = VT_BSTR;
        V_BSTR(v) = SysAllocStringLen(a.text.data(), static_cast<UINT>(a.text.size()));
        break;
      case Arg::kLongRef: V_VT(v) = VT_BYREF | VT_I4; V_I4REF(v) = static_cast<long*>(a.pointer); break;
      case Arg::kTextRef: V_VT(v) = VT_BYREF | VT_BSTR; V_BSTRREF(v) = static_cast<BSTR*>(a.pointer); break;
      case Arg::kVariantRef:
        V_VT(v) = VT_BYREF | VT_VARIANT;
        V_VARIANTREF(v) = static_cast<VARIANT*>(a.pointer);
        break;
      case Arg::kDispatch: V_VT(v) = VT_DISPATCH; V_DISPATCH(v) = static_cast<IDispatch*>(a.pointer); break;
      case Arg::kSink: V_VT(v) = VT_DISPATCH; V_DISPATCH(v) = sink; break;
    }
  }
  std::vector<VARIANTARG> m_values;
  DISPPARAMS m_params;
};

// A call's result as a long, or `fallback` when the call failed; the result is cleared.
long ResultAsLong(HRESULT hr, VARIANT* result, long fallback) {
  VARIANT number;
  VariantInit(&number);
  const bool read = SUCCEEDED(hr) && SUCCEEDED(VariantChangeType(&number, result, 0, VT_I4));
  VariantClear(result);
  return read ? V_I4(&number) : fallback;
}

HRESULT InvokeByName(IDispatch* object, const std::wstring& name, DISPPARAMS* params,
                     VARIANT* result) {
  LPOLESTR names[] = {const_cast<LPOLESTR>(name.c_str())};
  DISPID id = DISPID_UNKNOWN;
  HRESULT hr = object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_SYSTEM_DEFAULT, &id);
  if (FAILED(hr)) return hr;
  UINT argErr = 0;
  return object->Invoke(id, IID_NULL, LOCALE_SYSTEM_DEFAULT, DISPATCH_METHOD, params, result,
                        nullptr, &argErr);
}

}  // namespace

Arg Arg::Long(long value) {
  Arg a;
  a.kind = kLong;
  a.number = value;
  return a;
}
Arg Arg::Text(const std::wstring& value) {
  Arg a;
  a.kind = kText;
  a.text = value;
  return a;
}
Arg Arg::LongRef(long* value) {
  Arg a;
  a.kind = kLongRef;
  a.pointer = value;
  return a;
}
Arg Arg::TextRef(BSTR* value) {
  Arg a;
  a.kind = kTextRef;
  a.pointer = value;
  return a;
}
Arg Arg::VariantRef(VARIANT* value) {
  Arg a;
  a.kind = kVariantRef;
  a.pointer = value;
  return a;
}
Arg Arg::Dispatch(IDispatch* value) {
  Arg a;
  a.kind = kDispatch;
  a.pointer = value;
  return a;
}
Arg Arg::Sink() {
  Arg a;
  a.kind = kSink;
  return a;
}

// The Control Object's dispatch interface as the service object sees it.
class EventSink final : public IDispatch {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch)) {
      *object = static_cast<IDispatch*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  // The stand-in owns the sink; these count what others hold.
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++m_refs); }
  ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(--m_refs); }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (count) *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override {
    return DISP_E_BADINDEX;
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID,
                                          DISPID* ids) override {
    if (!names || !ids || count != 1) return E_INVALIDARG;
    std::lock_guard<std::mutex> hold(m_lock);
    for (const SinkMethod& method : kSinkMethods) {
      if (_wcsicmp(method.name, names[0]) == 0 && !m_refused.count(method.name)) {
        ids[0] = method.id;
        return S_OK;
      }
    }
    ids[0] = DISPID_UNKNOWN;
    return DISP_E_UNKNOWNNAME;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*,
                                   EXCEPINFO*, UINT*) override {
    const SinkMethod* method = nullptr;
    for (const SinkMethod& m : kSinkMethods) {
      if (m.id == id) method = &m;
    }
    if (!method) return DISP_E_MEMBERNOTFOUND;
    if (!params || params->cArgs != method->argc) return DISP_E_BADPARAMCOUNT;
    // rgvarg holds the last argument first.
    auto arg = [&](UINT i) { return &params->rgvarg[method->argc - 1 - i]; };
    EventRecord event;
    event.name = method->name;
    event.threadId = GetCurrentThreadId();
    for (UINT i = 0; i < method->argc; ++i) {
      if (id == 1 && i == 2) {
        event.text = ReadText(arg(i));
      } else {
        event.numbers.push_back(ReadLong(arg(i)));
      }
    }
    long* errorResponse = nullptr;
    if (id == 2 && V_VT(arg(3)) == (VT_BYREF | VT_I4)) errorResponse = V_I4REF(arg(3));
    if (GetCurrentThreadId() != m_threadId) {
      // One other thread's event at a time, as the standard Control Object takes a lock
      // before it posts one: a second firing thread waits here, unposted, until the first
      // event's handler has returned.
      ++m_firingsWaiting;
      std::lock_guard<std::mutex> turn(m_firing);
      --m_firingsWaiting;
      // Through the window, holding this thread until the handler has run, so that SOError's
      // answer reaches the caller.
      PostedEvent posted;
      posted.event = event;
      posted.errorResponse = errorResponse;
      posted.done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
      if (posted.done &&
          PostMessageW(m_window, kPostedEvent, 0, reinterpret_cast<LPARAM>(&posted))) {
        WaitForSingleObject(posted.done, INFINITE);
      }
      if (posted.done) CloseHandle(posted.done);
      return S_OK;
    }
    Deliver(event, errorResponse);
    return S_OK;
  }

  // Records the event and runs its handler, on the apartment thread.
  void Deliver(const EventRecord& event, long* errorResponse) {
    EventHandler handler;
    {
      std::lock_guard<std::mutex> hold(m_lock);
      if (errorResponse && m_hasErrorResponse) *errorResponse = m_errorResponse;
      m_events.push_back(event);
      auto found = m_handlers.find(event.name);
      if (found != m_handlers.end()) handler = found->second;
      m_changed.notify_all();
    }
    // Without the lock: the handler's calls may fire further events into this sink.
    if (handler) handler(event, errorResponse);
  }

  // A posted event reaches the handler only while events are legal, and waits while they
  // are frozen. Its firing thread goes on once it is handled or dropped.
  void HandlePosted(PostedEvent* posted) {
    if (!m_legal.load()) {
      SetEvent(posted->done);
      return;
    }
    if (m_frozen && m_frozen()) {
      m_waiting.insert(posted);
      SetTimer(m_window, reinterpret_cast<UINT_PTR>(posted), kRepostMs, nullptr);
      return;
    }
    Deliver(posted->event, posted->errorResponse);
    SetEvent(posted->done);
  }

  void Repost(UINT_PTR timer) {
    KillTimer(m_window, timer);
    auto* posted = reinterpret_cast<PostedEvent*>(timer);
    if (m_waiting.erase(posted) == 0) return;
    if (!PostMessageW(m_window, kPostedEvent, 0, reinterpret_cast<LPARAM>(posted)))
      SetEvent(posted->done);
  }

  // Close's clean-up: the window's messages in the WM_USER range are removed and whatever
  // the peek hands out is thrown away. A peek filtered by window and range still hands out
  // the thread's WM_QUIT, which goes the same way. Firing threads held for events thrown
  // away are let go.
  void DiscardPosted() {
    if (!m_window) return;
    MSG msg;
    while (PeekMessageW(&msg, m_window, WM_USER, kUserRangeLast, PM_REMOVE)) {
      if (msg.hwnd == m_window && msg.message == kPostedEvent)
        SetEvent(reinterpret_cast<PostedEvent*>(msg.lParam)->done);
    }
    for (PostedEvent* posted : m_waiting) {
      KillTimer(m_window, reinterpret_cast<UINT_PTR>(posted));
      SetEvent(posted->done);
    }
    m_waiting.clear();
  }

  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* sink = reinterpret_cast<EventSink*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (message == kPostedEvent) {
      auto* posted = reinterpret_cast<PostedEvent*>(lParam);
      if (sink) {
        sink->HandlePosted(posted);
      } else {
        SetEvent(posted->done);
      }
      return 0;
    }
    if (message == WM_TIMER && sink) {
      sink->Repost(wParam);
      return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }

  // On the apartment thread.
  void CreateWindowOnThread() {
    m_threadId = GetCurrentThreadId();
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = &EventSink::WindowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kWindowClass;
    RegisterClassW(&windowClass);  // already there for a second stand-in
    m_window = CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
    SetWindowLongPtrW(m_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
  void DestroyWindowOnThread() {
    DiscardPosted();
    if (m_window) DestroyWindow(m_window);
    m_window = nullptr;
  }

  std::atomic<long> m_refs{0};
  std::atomic<bool> m_legal{false};  // events from other threads are delivered
  std::function<bool()> m_frozen;    // the object's FreezeEvents, read on the apartment thread
  std::set<PostedEvent*> m_waiting;  // frozen, to be posted again
  std::mutex m_firing;               // held by another thread from its post to its handler's end
  std::atomic<long> m_firingsWaiting{0};  // other threads waiting for it
  DWORD m_threadId = 0;
  HWND m_window = nullptr;
  mutable std::mutex m_lock;
  mutable std::condition_variable m_changed;
  std::vector<EventRecord> m_events;
  std::set<std::wstring> m_refused;
  bool m_hasErrorResponse = false;
  long m_errorResponse = 0;
  std::map<std::wstring, EventHandler> m_handlers;
};

ControlObject::ControlObject()
    : m_ready(CreateEventA(nullptr, TRUE, FALSE, nullptr)), m_sink(new EventSink) {
  m_sink->m_frozen = [this] { return EventsFrozen(); };
  m_thread = std::thread([this] { ThreadMain(); });
  WaitForSingleObject(m_ready, INFINITE);
}

ControlObject::~ControlObject() {
  ReleaseObject();
  PostThreadMessageA(m_threadId, WM_QUIT, 0, 0);
  m_thread.join();
  CloseHandle(m_ready);
}

void ControlObject::ThreadMain() {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  MSG msg;
  PeekMessageA(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);  // creates the queue
  m_threadId = GetCurrentThreadId();
  m_sink->CreateWindowOnThread();
  SetEvent(m_ready);
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    if (msg.hwnd == nullptr && msg.message == kRunTask) {
      (*reinterpret_cast<const std::function<void()>*>(msg.lParam))();
      SetEvent(reinterpret_cast<HANDLE>(msg.wParam));
      continue;
    }
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  m_sink->DestroyWindowOnThread();
  CoUninitialize();
}

void ControlObject::RunOnThread(const std::function<void()>& task) {
  if (GetCurrentThreadId() == m_threadId) {
    task();
    return;
  }
  HANDLE done = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  PostThreadMessageA(m_threadId, kRunTask, reinterpret_cast<WPARAM>(done),
                     reinterpret_cast<LPARAM>(&task));
  WaitForSingleObject(done, INFINITE);
  CloseHandle(done);
}

HRESULT ControlObject::Create(const wchar_t* progId) {
  HRESULT hr = E_FAIL;
  RunOnThread([&] {
    IDispatch* object = nullptr;
    hr = CreateObject(progId, &object);
    if (SUCCEEDED(hr)) {
      ReleaseObject();
      m_object = object;
      m_progId = progId;
    }
  });
  return hr;
}

void ControlObject::Adopt(IDispatch* object) {
  RunOnThread([&] {
    ReleaseObject();
    m_object = object;
  });
}

void ControlObject::SetFactory(std::function<IDispatch*()> factory) {
  RunOnThread([&] { m_factory = std::move(factory); });
}

void ControlObject::LetGo() {
  IDispatch* object = m_object;
  m_object = nullptr;
  m_open = false;
  m_callFailed = false;
  if (object) object->Release();
}

void ControlObject::ReleaseObject() {
  RunOnThread([&] {
    if (m_object && m_open) {
      // Closed before it is let go, as the standard Control Object's destructor does; the
      // Close gives the reference back.
      DISPPARAMS none = {nullptr, nullptr, 0, 0};
      VARIANT result;
      VariantInit(&result);
      (void)InvokeObject(Method::kClose, L"CloseService", &none, &result);
      VariantClear(&result);
    }
    LetGo();
  });
}

IDispatch* ControlObject::Object() {
  IDispatch* object = nullptr;
  RunOnThread([&] { object = m_object; });
  return object;
}

bool ControlObject::EventsFrozen() {
  if (!m_object) return false;
  PackedArgs pidx({Arg::Long(4)}, nullptr);  // FreezeEvents
  VARIANT result;
  VariantInit(&result);
  return ResultAsLong(InvokeByName(m_object, L"GetPropertyNumber", pidx.Params(), &result),
                      &result, 0) != 0;
}

DISPID ControlObject::OwnId(const std::wstring& name) {
  for (size_t i = 0; i < m_names.size(); ++i)
    if (_wcsicmp(m_names[i].c_str(), name.c_str()) == 0) return kOwnIdBase + static_cast<DISPID>(i);
  m_names.push_back(name);
  return kOwnIdBase + static_cast<DISPID>(m_names.size() - 1);
}

HRESULT ControlObject::GetIDsOfNames(const std::wstring& name, DISPID* id) {
  HRESULT hr = E_POINTER;
  RunOnThread([&] {
    // While open, a name the object does not know is refused as the object refuses it.
    if (m_open) {
      LPOLESTR names[] = {const_cast<LPOLESTR>(name.c_str())};
      DISPID objectId = DISPID_UNKNOWN;
      hr = m_object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_SYSTEM_DEFAULT, &objectId);
      if (FAILED(hr)) return;
    }
    *id = OwnId(name);
    hr = S_OK;
  });
  return hr;
}

HRESULT ControlObject::AnswerClosed(const std::wstring& name, DISPPARAMS* params,
                                    VARIANT* result) {
  auto firstArg = [&]() -> long {
    if (!params || params->cArgs == 0) return 0;
    return ReadLong(&params->rgvarg[params->cArgs - 1]);
  };
  if (_wcsicmp(name.c_str(), L"GetOpenResult") == 0) {
    SetLong(result, m_openResult);
  } else if (_wcsicmp(name.c_str(), L"GetPropertyNumber") == 0) {
    const long pidx = firstArg();
    SetLong(result, pidx == 9 ? 1L : pidx == 6 ? long{kClosedResult} : 0L);  // State, ResultCode
  } else if (_wcsicmp(name.c_str(), L"GetPropertyString") == 0) {
    if (result) {
      VariantClear(result);
      V_VT(result) = VT_BSTR;
      V_BSTR(result) = SysAllocString(L"");
    }
  } else if (_wcsicmp(name.c_str(), L"SetPropertyNumber") == 0 ||
             _wcsicmp(name.c_str(), L"SetPropertyString") == 0) {
    if (result) VariantClear(result);
  } else {
    SetLong(result, kClosedResult);
  }
  return S_OK;
}

HRESULT ControlObject::Invoke(DISPID id, const std::vector<Arg>& args, VARIANT* result) {
  PackedArgs packed(args, m_sink.get());
  HRESULT hr = E_POINTER;
  RunOnThread([&] {
    const size_t index = static_cast<size_t>(id - kOwnIdBase);
    if (id < kOwnIdBase || index >= m_names.size()) {
      hr = DISP_E_MEMBERNOTFOUND;
      return;
    }
    const std::wstring name = m_names[index];  // a handler inside the call may add names
    const Method method = MethodOf(name);
    if (method == Method::kOpen) {
      hr = OpenService(packed.Params(), result);
    } else if (!m_open) {
      hr = AnswerClosed(name, packed.Params(), result);
    } else if (_wcsicmp(name.c_str(), L"GetOpenResult") == 0) {
      SetLong(result, m_openResult);  // the Control Object's own
      hr = S_OK;
    } else if (m_callFailed && method == Method::kRead && ReadsResultCode(packed.Params())) {
      SetLong(result, kNoServiceResult);  // the Control Object's own, for the failed call
      hr = S_OK;
    } else {
      hr = InvokeObject(method, name, packed.Params(), result);
    }
  });
  return hr;
}

HRESULT ControlObject::OpenService(DISPPARAMS* params, VARIANT* result) {
  if (m_open) {
    // Not passed down: a second OpenService would bind the object again.
    m_openResult = kOpenResultAlreadyOpen;
    SetLong(result, kIllegalResult);
    return S_OK;
  }
  // Each Open makes a new object, as the standard Control Object does; one made by Create or
  // adopted is used first.
  if (!m_object) {
    IDispatch* object = nullptr;
    if (m_factory) {
      object = m_factory();
    } else if (!m_progId.empty()) {
      (void)CreateObject(m_progId.c_str(), &object);
    }
    if (!object) {
      SetLong(result, kNoServiceResult);
      return S_OK;
    }
    m_object = object;
  }
  return InvokeObject(Method::kOpen, L"OpenService", params, result);
}

ControlObject::Method ControlObject::MethodOf(const std::wstring& name) {
  static const struct {
    const wchar_t* name;
    Method method;
  } kMethods[] = {
      {L"OpenService", Method::kOpen},
      {L"CloseService", Method::kClose},
      {L"Close", Method::kClose},  // the object's other names of the same methods
      {L"ClaimDevice", Method::kClaim},
      {L"Claim", Method::kClaim},
      {L"ReleaseDevice", Method::kRelease},
      {L"Release", Method::kRelease},
      {L"GetPropertyNumber", Method::kRead},
      {L"GetPropertyString", Method::kRead},
      {L"SetPropertyNumber", Method::kWrite},
      {L"SetPropertyString", Method::kWrite},
  };
  for (const auto& row : kMethods)
    if (_wcsicmp(row.name, name.c_str()) == 0) return row.method;
  return Method::kOther;
}

HRESULT ControlObject::InvokeObject(Method method, const std::wstring& name, DISPPARAMS* params,
                                    VARIANT* result) {
  IDispatch* object = m_object;
  VARIANT answer;
  VariantInit(&answer);
  VARIANT* out = result ? result : &answer;
  if (method == Method::kClose || method == Method::kRelease) m_sink->m_legal.store(false);
  // Before the claim, whatever it answers.
  if (method == Method::kClaim) m_sink->m_legal.store(true);
  // The object sets ResultCode again at every call but a property read.
  if (method != Method::kRead) m_callFailed = false;
  HRESULT hr = InvokeByName(object, name, params, out);
  if (FAILED(hr) && method != Method::kRead && method != Method::kWrite) {
    // A method the object could not carry out (its exception guard answered a failure) is
    // answered 104 by the Control Object, and so is ResultCode until the next call but a
    // property read.
    SetLong(out, kNoServiceResult);
    m_callFailed = true;
    hr = S_OK;
  }
  const bool success = SUCCEEDED(hr) && AnsweredSuccess(out);
  // A handler inside the call may have closed the object and let it go already.
  const bool stillHeld = m_object == object;
  switch (method) {
    case Method::kOpen:
      if (!stillHeld) break;
      if (success) {
        m_open = true;
        m_openResult = 0;
        m_sink->m_legal.store(true);
        break;
      }
      {
        // The creation reference goes back after a failed open; its OpenResult is kept.
        DISPPARAMS none = {nullptr, nullptr, 0, 0};
        VARIANT value;
        VariantInit(&value);
        if (SUCCEEDED(InvokeByName(object, L"GetOpenResult", &none, &value)))
          m_openResult = ReadLong(&value);
        VariantClear(&value);
        LetGo();
      }
      break;
    case Method::kClose:
      m_sink->DiscardPosted();
      if (stillHeld) LetGo();
      break;
    case Method::kClaim:
    case Method::kRelease:
    case Method::kRead:
    case Method::kWrite:
    case Method::kOther:
      break;
  }
  VariantClear(&answer);
  return hr;
}

long ControlObject::CallLong(const std::wstring& name, const std::vector<Arg>& args,
                             long fallback) {
  DISPID id = DISPID_UNKNOWN;
  if (FAILED(GetIDsOfNames(name, &id))) return fallback;
  VARIANT result;
  VariantInit(&result);
  return ResultAsLong(Invoke(id, args, &result), &result, fallback);
}

HRESULT ControlObject::CreateObject(const wchar_t* progId, IDispatch** object) {
  CLSID clsid;
  const HRESULT hr = CLSIDFromProgID(progId, &clsid);
  if (FAILED(hr)) return hr;
  return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                          reinterpret_cast<void**>(object));
}

IDispatch* ControlObject::CreateDirectly(const wchar_t* progId) {
  IDispatch* object = nullptr;
  RunOnThread([&] { (void)CreateObject(progId, &object); });
  return object;
}

HRESULT ControlObject::InvokeDirectly(IDispatch* object, const std::wstring& name,
                                      const std::vector<Arg>& args, VARIANT* result) {
  PackedArgs packed(args, m_sink.get());
  HRESULT hr = E_POINTER;
  RunOnThread([&] { hr = InvokeByName(object, name, packed.Params(), result); });
  return hr;
}

long ControlObject::CallDirectly(IDispatch* object, const std::wstring& name,
                                 const std::vector<Arg>& args, long fallback) {
  VARIANT result;
  VariantInit(&result);
  return ResultAsLong(InvokeDirectly(object, name, args, &result), &result, fallback);
}

void ControlObject::ReleaseDirectly(IDispatch* object) {
  RunOnThread([&] { object->Release(); });
}

IDispatch* ControlObject::Sink() { return m_sink.get(); }

long ControlObject::SinkReferences() const { return m_sink->m_refs.load(); }

long ControlObject::FiringsWaiting() const { return m_sink->m_firingsWaiting.load(); }

std::vector<EventRecord> ControlObject::Events() const {
  std::lock_guard<std::mutex> hold(m_sink->m_lock);
  return m_sink->m_events;
}

void ControlObject::ClearEvents() {
  std::lock_guard<std::mutex> hold(m_sink->m_lock);
  m_sink->m_events.clear();
}

bool ControlObject::WaitForEvents(size_t count, DWORD timeoutMs) const {
  std::unique_lock<std::mutex> hold(m_sink->m_lock);
  return m_sink->m_changed.wait_for(hold, std::chrono::milliseconds(timeoutMs),
                                    [&] { return m_sink->m_events.size() >= count; });
}

void ControlObject::SetErrorResponse(long response) {
  std::lock_guard<std::mutex> hold(m_sink->m_lock);
  m_sink->m_hasErrorResponse = true;
  m_sink->m_errorResponse = response;
}

void ControlObject::ClearErrorResponse() {
  std::lock_guard<std::mutex> hold(m_sink->m_lock);
  m_sink->m_hasErrorResponse = false;
}

void ControlObject::RefuseName(const std::wstring& name) {
  std::lock_guard<std::mutex> hold(m_sink->m_lock);
  m_sink->m_refused.insert(name);
}

void ControlObject::SetHandler(const std::wstring& eventName, EventHandler handler) {
  std::lock_guard<std::mutex> hold(m_sink->m_lock);
  if (handler) {
    m_sink->m_handlers[eventName] = std::move(handler);
  } else {
    m_sink->m_handlers.erase(eventName);
  }
}

void ControlObject::ClearHandlers() {
  std::lock_guard<std::mutex> hold(m_sink->m_lock);
  m_sink->m_handlers.clear();
}

}  // namespace costandin
