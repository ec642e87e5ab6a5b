// The browser process's books: which of Chromium's targets and sessions belong to which browser
// and frame, what each frame shows, the targets and app windows still on their way, the window
// Chromium opened at start, the windows that were not ours, and the execution contexts of
// frames.
//
// Events write them on the reader thread, but the UI thread binds the first browser, forgets
// closed ones and reads addresses, and the IO thread records a document's status. One lock,
// books_mutex, guards every record: those held here and those each browser and frame carries
// (BrowserImpl::books(), FrameImpl::books()). A clang build checks at compile time that nothing
// guarded is touched without it.
//
// Each public operation of Books is a whole transaction, taken in one hold of the lock, so that
// no other thread's event falls between deciding and writing. The few ...Locked ones serve the
// page events, which read and write frames and contexts together under one BooksLock.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "include/internal/cef_ptr.h"
#include "port/cef/src/thread_checks.h"

namespace cef_port {

class BrowserImpl;

// The one books lock of the program: there is one browser process at a time, and the records
// of browsers and frames that outlive their process stay guarded by it.
extern CheckedMutex books_mutex;

// Holds the books lock for its scope.
class SCOPED_CAPABILITY BooksLock {
public:
    BooksLock() ACQUIRE(books_mutex) { books_mutex.lock(); }
    ~BooksLock() RELEASE() { books_mutex.unlock(); }
    BooksLock(const BooksLock&) = delete;
    BooksLock& operator=(const BooksLock&) = delete;
};

// What became of a browser that was to be bound to a target: bound, closed meanwhile (the
// target is to be closed), or Chromium has gone (the browser is to hear of it).
enum class Binding { kBound, kClosed, kGone };

class Books {
public:
    // announce hands a browser that has just been bound on to the UI thread's OnCreated. It
    // runs under the lock, before any event of the browser's page can be handed on, so it must
    // only post.
    explicit Books(std::function<void(CefRefPtr<BrowserImpl>)> announce);

    // Chromium has gone (CloseEverything ran).
    bool IsGone() const EXCLUDES(books_mutex);

    // UI thread, a browser is opened on url: it takes the window Chromium opened at start and
    // is bound to it, when that window is still free.
    struct Opening {
        bool gone = false;  // nothing was done: Chromium has gone
        bool start_window = false;
        std::string target_id;  // with the session: the start window, when taken
        std::string session_id;
        Binding binding = Binding::kBound;
    };
    Opening OpenBrowser(CefRefPtr<BrowserImpl> browser, const std::string& url)
        EXCLUDES(books_mutex);

    // One more creation of a target (Target.createTarget) is on its way.
    void CreationStarted() EXCLUDES(books_mutex);
    // Chromium answered a creation for browser with target_id (empty: it failed). Attached
    // already, the target is bound to the browser in the same step; else it is awaited. Once
    // every creation is answered, what else attached meanwhile was not ours: it comes back in
    // strays (target id -> session id).
    struct Answer {
        bool attached = false;
        std::string session_id;
        bool waiting = false;
        Binding binding = Binding::kBound;
        std::map<std::string, std::string> strays;
    };
    Answer CreationAnswered(CefRefPtr<BrowserImpl> browser, const std::string& target_id,
                            const std::string& url) EXCLUDES(books_mutex);

    // UI thread: an app window is asked for browser, to show url; the number of its
    // placeholder (WindowPlaceholder), the lowest free, or -1 when Chromium has gone.
    int AskForAppWindow(CefRefPtr<BrowserImpl> browser, const std::string& url)
        EXCLUDES(books_mutex);
    // The app window asked for with placeholder has not come: off the list, with its number;
    // the address the browser is to show. False when it came meanwhile or the browser closed.
    bool AppWindowMissing(CefRefPtr<BrowserImpl> browser, const std::string& placeholder,
                          std::string* url) EXCLUDES(books_mutex);

    // A page target attached, first showing target_url. One created or asked for as an app
    // window for a browser is bound to it in the same step; the first without an opener is the
    // window Chromium opened at start; one without an opener while creations are on their way
    // is held until they are answered; any other is not ours.
    struct PageAttachment {
        enum Kind { kForBrowser, kStartWindow, kHeld, kNotOurs } kind = kNotOurs;
        CefRefPtr<BrowserImpl> browser;  // kForBrowser
        std::string url;                 // kForBrowser: what the browser is to show
        Binding binding = Binding::kBound;
    };
    PageAttachment PageAttached(const std::string& target_id, const std::string& session_id,
                                bool waiting, bool has_opener, const std::string& target_url)
        EXCLUDES(books_mutex);

    // An out-of-process frame's target attached on parent_session: the browser it belongs to,
    // null when the parent is none of ours.
    CefRefPtr<BrowserImpl> FrameAttached(const std::string& parent_session,
                                         const std::string& target_id,
                                         const std::string& session_id, const std::string& type)
        EXCLUDES(books_mutex);

    // A shared worker's target attached. It belongs to no page: its requests go to the client
    // of the oldest browser shown, as those of a frame of its own whose address and origin are
    // its script's. False when no browser is shown.
    bool SharedWorkerAttached(const std::string& target_id, const std::string& session_id,
                              const std::string& url) EXCLUDES(books_mutex);

    // A session detached: the browser whose page it showed, if any.
    CefRefPtr<BrowserImpl> Detached(const std::string& session_id) EXCLUDES(books_mutex);

    // Chromium has gone: every browser the books knew (each is to hear of it), and from now
    // on none is bound.
    std::set<CefRefPtr<BrowserImpl>> CloseEverything() EXCLUDES(books_mutex);

    // A closed browser: its sessions, their contexts, its awaited targets and app windows go,
    // and its window number is free again.
    void Forget(BrowserImpl* browser) EXCLUDES(books_mutex);

    // The browser whose page or frame session_id is, if any.
    CefRefPtr<BrowserImpl> BrowserOf(const std::string& session_id) const EXCLUDES(books_mutex);

    // New windows that were not ours, by target id; kept once closed, as a late request of one
    // must still be refused. asked: the handler has been asked about it.
    void AddStray(const std::string& target_id, const std::string& session_id, bool asked)
        EXCLUDES(books_mutex);
    bool IsStraySession(const std::string& session_id) const EXCLUDES(books_mutex);
    // Marks the stray target_id asked about: the browser to stand as its opener when nobody had
    // asked yet (the oldest one shown), else null.
    CefRefPtr<BrowserImpl> AskAboutStray(const std::string& target_id) EXCLUDES(books_mutex);

    // Whose frame asks for a document: one of ours (or no frame), a stray, a target that
    // attached while ours were being made (taken out of the held ones, its session in
    // held_session), or unknown yet.
    enum class DocumentOwner { kOurs, kStray, kHeld, kUnknown };
    DocumentOwner OwnerOfDocument(const std::string& frame_id, std::string* held_session)
        EXCLUDES(books_mutex);
    // frame_id names a target or frame of one of our browsers.
    bool IsOurs(const std::string& frame_id) const EXCLUDES(books_mutex);
    // The browser whose target or frame frame_id is, if any.
    CefRefPtr<BrowserImpl> BrowserOfFrame(const std::string& frame_id) const EXCLUDES(books_mutex);

    // Execution contexts of each session's frames: (session, context id) -> frame id.
    void AddContextLocked(const std::string& session_id, int context_id,
                          const std::string& frame_id) REQUIRES(books_mutex);
    // The frame of a context, if known.
    bool FindContextLocked(const std::string& session_id, int context_id,
                           std::string* frame_id) const REQUIRES(books_mutex);
    // Removes a context; its frame, if it was known.
    bool TakeContextLocked(const std::string& session_id, int context_id, std::string* frame_id)
        REQUIRES(books_mutex);
    void ClearContextsLocked(const std::string& session_id) REQUIRES(books_mutex);
    // The target whose session session_id is, if any.
    bool TargetOfLocked(const std::string& session_id, std::string* target_id) const
        REQUIRES(books_mutex);

private:
    struct Session {
        std::string target_id;
        std::string type;
        CefRefPtr<BrowserImpl> browser;
    };
    struct Awaited {
        CefRefPtr<BrowserImpl> browser;
        std::string url;
    };
    struct Held {
        std::string session_id;
        bool waiting = false;
    };
    struct Stray {
        std::string session_id;
        bool asked = false;
    };
    struct AppWindow {
        CefRefPtr<BrowserImpl> browser;
        std::string placeholder;
        std::string url;
    };

    Binding BindLocked(CefRefPtr<BrowserImpl> browser, const std::string& target_id,
                       const std::string& session_id, const std::string& url) REQUIRES(books_mutex);
    bool OursLocked(const std::string& frame_id) const REQUIRES(books_mutex);
    CefRefPtr<BrowserImpl> OldestBrowserLocked() const REQUIRES(books_mutex);

    const std::function<void(CefRefPtr<BrowserImpl>)> announce_;

    std::map<std::string, Session> sessions_ GUARDED_BY(books_mutex);
    // Targets created for a browser, by target id, until Chromium has attached them.
    std::map<std::string, Awaited> awaited_ GUARDED_BY(books_mutex);
    // Attached page targets whose creation reply is still on its way, by target id.
    std::map<std::string, Held> held_ GUARDED_BY(books_mutex);
    int creations_in_flight_ GUARDED_BY(books_mutex) = 0;
    // The app window Chromium opened at start, until the first browser takes it.
    std::string start_target_ GUARDED_BY(books_mutex);
    std::string start_session_ GUARDED_BY(books_mutex);
    bool start_seen_ GUARDED_BY(books_mutex) = false;
    std::map<std::string, Stray> strays_ GUARDED_BY(books_mutex);
    // App windows asked for and not yet attached; the window numbers in use (0: the window
    // Chromium opened at start).
    std::vector<AppWindow> app_windows_ GUARDED_BY(books_mutex);
    std::set<int> window_numbers_ GUARDED_BY(books_mutex){0};
    std::map<std::pair<std::string, int>, std::string> contexts_ GUARDED_BY(books_mutex);
    bool gone_ GUARDED_BY(books_mutex) = false;
};

}  // namespace cef_port
