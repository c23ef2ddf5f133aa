// A stand-in for the OPOS Control Object: it creates a service object by ProgID on a
// single-threaded apartment thread of its own that pumps messages, calls it by DISPID (or
// name) from any test thread, and offers the event sink (an IDispatch with SODirectIO,
// SOError, SOOutputComplete and SOStatusUpdate) that the service object calls back. Every
// event is recorded with its arguments and the thread it arrived on; the sink counts the
// references others hold on it. A test may give an event a handler, which runs on the
// apartment thread inside the event as an application's handler does: it may call the
// service object back (Close, ClearOutput, a print, a property), answer SOError, or drop
// the object.
//
// It holds the service object as the standard Control Object does: one reference, the one
// it was created (or adopted) with, given back once a Close passed down while open has
// returned, and after a failed OpenService; an OpenService while it holds no object creates
// a new one (by the ProgID of Create, or the factory of SetFactory). Until an OpenService
// succeeds, and again from Close on, nothing but OpenService reaches the object: it answers
// as a closed Control Object, 101 for every method (ClaimDevice, ReleaseDevice and Close
// included), State 1, ResultCode 101, property writes doing nothing. OpenService while open
// is answered 106 without reaching the object and sets OpenResult 301; a successful one sets
// OpenResult 0; a failed one keeps the object's. While open, a method whose Invoke fails (the
// object's exception guard answers a failure HRESULT) is answered 104, and ResultCode reads
// 104 until the next call other than a property read reaches the object; a property read or
// write that fails keeps its HRESULT. The names it hands out are its own DISPIDs, looked up
// on the object at each call. Dropping it (ReleaseObject, the destructor) closes an open
// object before letting go of it.
// Events are legal from a successful OpenService and from the moment ClaimDevice is passed
// down (whatever it answers) until Close or ReleaseDevice is passed down. An event fired on
// the apartment thread reaches the handler at once, legal or not, even inside Close. One
// fired on another thread is posted to the Control Object's window and holds the firing
// thread until its handler has run (SOError's answer goes back to the caller). Such events go
// one at a time: the firing thread takes the Control Object's lock before it posts and keeps
// it until its handler has returned, so a second firing thread waits there, unposted, even
// while the first handler pumps messages. While the object's FreezeEvents is set a posted
// event is posted again every 100 ms, and once events are not legal it is dropped. Close
// removes the window's messages in the WM_USER range and throws away whatever that peek
// hands out (the thread's WM_QUIT included, which a filtered peek hands out too); a firing
// thread whose event goes that way is let go unhandled.
#pragma once
#include "Win.h"

#include <oleauto.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace costandin {

// One argument of a call, in the order of the method's parameters.
class Arg {
 public:
  static Arg Long(long value);
  static Arg Text(const std::wstring& value);
  static Arg LongRef(long* value);           // VT_BYREF|VT_I4
  static Arg TextRef(BSTR* value);           // VT_BYREF|VT_BSTR
  static Arg VariantRef(VARIANT* value);     // VT_BYREF|VT_VARIANT
  static Arg Dispatch(IDispatch* value);     // VT_DISPATCH, no reference taken
  static Arg Sink();                         // the stand-in's own event sink

  enum Kind { kLong, kText, kLongRef, kTextRef, kVariantRef, kDispatch, kSink };
  Kind kind = kLong;
  long number = 0;
  std::wstring text;
  void* pointer = nullptr;
};

struct EventRecord {
  std::wstring name;             // "SODirectIO", "SOError", "SOOutputComplete", ...
  std::vector<long> numbers;     // the numeric arguments (by-reference ones dereferenced)
  std::wstring text;             // SODirectIO's pString
  DWORD threadId = 0;
};

class EventSink;

// Runs after the event is recorded, on the apartment thread, before the event returns to
// the service object. errorResponse is SOError's ErrorResponse (null for other events).
using EventHandler = std::function<void(const EventRecord& event, long* errorResponse)>;

class ControlObject {
 public:
  ControlObject();   // starts the apartment thread
  ~ControlObject();  // releases the service object, ends the thread
  ControlObject(const ControlObject&) = delete;
  ControlObject& operator=(const ControlObject&) = delete;

  // CLSIDFromProgID + CoCreateInstance(CLSCTX_INPROC_SERVER) on the apartment thread.
  HRESULT Create(const wchar_t* progId);
  // Takes over one reference to a service object made elsewhere (a test's in-process
  // object): calls by name then go to it, and Close or ReleaseObject drops that reference.
  void Adopt(IDispatch* object);
  // What an OpenService while no object is held creates (one reference given over), in
  // place of Create's ProgID.
  void SetFactory(std::function<IDispatch*()> factory);
  // Drops the service object as a Control Object that is let go does: closed first when
  // open, then its reference given back. Inside an event handler too.
  void ReleaseObject();
  bool HasObject() const { return m_object != nullptr; }
  // The object held now (no reference given), or null.
  IDispatch* Object();

  HRESULT GetIDsOfNames(const std::wstring& name, DISPID* id);
  // Invoke(DISPATCH_METHOD) on the apartment thread; `result` may be null.
  HRESULT Invoke(DISPID id, const std::vector<Arg>& args, VARIANT* result);
  // Name lookup, call, and the result as a long (or `fallback` when the call failed).
  long CallLong(const std::wstring& name, const std::vector<Arg>& args = {},
                long fallback = -1);

  // An object called straight through its IDispatch on the apartment thread, with none of
  // the Control Object's rules: for a test that must reach an object that is not open. The
  // object made here is the caller's (one reference), not held.
  IDispatch* CreateDirectly(const wchar_t* progId);
  HRESULT InvokeDirectly(IDispatch* object, const std::wstring& name,
                         const std::vector<Arg>& args, VARIANT* result);
  long CallDirectly(IDispatch* object, const std::wstring& name,
                    const std::vector<Arg>& args = {}, long fallback = -1);
  void ReleaseDirectly(IDispatch* object);

  // Runs `task` on the apartment thread and waits for it.
  void RunOnThread(const std::function<void()>& task);
  DWORD ThreadId() const { return m_threadId; }

  // ---- the event sink ----
  IDispatch* Sink();
  long SinkReferences() const;                 // references held by others
  // Other threads' firings waiting for their turn, unposted, while one is posted or handled.
  long FiringsWaiting() const;
  std::vector<EventRecord> Events() const;
  void ClearEvents();
  // Waits (pumping nothing itself) until at least `count` events were recorded.
  bool WaitForEvents(size_t count, DWORD timeoutMs) const;
  // The ErrorResponse SOError writes back; unset (the default) leaves it as given.
  void SetErrorResponse(long response);
  void ClearErrorResponse();
  // Makes GetIDsOfNames refuse a name, as a Control Object without that method would.
  void RefuseName(const std::wstring& name);
  // The handler of one event ("SOError", ...); an empty one removes it. A handler that
  // sets *errorResponse overrides SetErrorResponse.
  void SetHandler(const std::wstring& eventName, EventHandler handler);
  void ClearHandlers();

 private:
  void ThreadMain();

  // The call to the object by name and what the Control Object does around the calls that
  // open and close the device. On the apartment thread.
  enum class Method { kOther, kOpen, kClose, kClaim, kRelease, kRead, kWrite };
  HRESULT InvokeObject(Method method, const std::wstring& name, DISPPARAMS* params,
                       VARIANT* result);
  static Method MethodOf(const std::wstring& name);
  static HRESULT CreateObject(const wchar_t* progId, IDispatch** object);
  // Refused while open, else passed to the object held or a new one.
  HRESULT OpenService(DISPPARAMS* params, VARIANT* result);
  DISPID OwnId(const std::wstring& name);
  // Not open: the closed Control Object's answers.
  HRESULT AnswerClosed(const std::wstring& name, DISPPARAMS* params, VARIANT* result);
  // Gives the object's reference back and forgets it; on the apartment thread.
  void LetGo();
  bool EventsFrozen();

  std::thread m_thread;
  DWORD m_threadId = 0;
  HANDLE m_ready = nullptr;
  IDispatch* m_object = nullptr;  // used only on the apartment thread
  bool m_open = false;            // OpenService succeeded, Close not passed down yet
  std::wstring m_progId;
  std::function<IDispatch*()> m_factory;
  long m_openResult = 0;          // the Control Object's own, or a failed object's
  bool m_callFailed = false;      // the last call the object got failed: ResultCode reads 104
  std::vector<std::wstring> m_names;  // the DISPIDs handed out, by index
  std::unique_ptr<EventSink> m_sink;
};

}  // namespace costandin
