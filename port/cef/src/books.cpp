/*
 * Keeps the books that match Chromium's targets and sessions to our browsers, frames and app
 * windows, under one mutex: methods without Locked in their name take BooksLock themselves, and
 * the Locked ones run inside a hold their caller already has. A page target gets bound to a
 * browser by whichever comes second: the answer to the call that created it (CreationStarted, then
 * CreationAnswered) or Chromium's attach event (PageAttached). Pages that are not ours are held
 * until every creation is answered, then handed back as strays. CloseEverything sets gone_, after
 * which no binding, opening or app window request succeeds.
 */
#include "port/cef/src/books.h"

#include <iterator>

#include "port/cef/src/browser_impl.h"
#include "port/cef/src/browser_process.h"

namespace cef_port {

// Guards every map and flag of Books; BrowserImpl and FrameImpl books are also read and written
// under it, as BindLocked and FrameAttached do.
CheckedMutex books_mutex;

Books::Books(std::function<void(CefRefPtr<BrowserImpl>)> announce)
    : announce_(std::move(announce)) {}

bool Books::IsGone() const {
    BooksLock lock;
    return gone_;
}

Binding Books::BindLocked(CefRefPtr<BrowserImpl> browser, const std::string& target_id,
                          const std::string& session_id, const std::string& url) {
    // Decided and written in one hold: a browser is either in the books when Chromium ends or
    // its target goes, and then hears of it, or finds out here.
    if (browser->IsClosed()) return Binding::kClosed;
    if (gone_) return Binding::kGone;
    // Announced before the books know the session, so that OnAfterCreated precedes every
    // event of the page on the UI thread.
    announce_(browser);
    // The main frame is filed under the page's target id, so frames and sessions find it by that
    // id like any other frame.
    BrowserImpl::Books& page = browser->books();
    page.target_id = target_id;
    page.session_id = session_id;
    CefRefPtr<FrameImpl> main = browser->main_frame();
    main->books().id = target_id;
    main->books().session_id = session_id;
    // A browser opened with no url counts as committed at once, since no navigation will come to
    // commit it.
    main->books().committed = url.empty();
    page.frames[target_id] = main;
    // Only sessions of type page make a browser count for OldestBrowserLocked and are returned by
    // Detached.
    sessions_[session_id] = Session{target_id, "page", browser};
    return Binding::kBound;
}

Books::Opening Books::OpenBrowser(CefRefPtr<BrowserImpl> browser, const std::string& url) {
    BooksLock lock;
    Opening opening;
    if (gone_) {
        opening.gone = true;
        return opening;
    }
    // The url is recorded even when no start window waits, so a browser bound later still knows
    // what to load.
    browser->main_frame()->books().url = url;
    if (start_target_.empty()) return opening;
    // Taken and bound in one step: were the books let go in between, the start window could go,
    // or Chromium end, without the browser ever hearing of it.
    opening.start_window = true;
    // Number 0 marks the start window; AskForAppWindow starts counting at 1 and Forget frees only
    // numbers above 0, so 0 is never handed out or returned.
    browser->books().window_number = 0;
    // Swapping leaves start_target_ and start_session_ empty, so only one browser ever takes the
    // start window.
    opening.target_id.swap(start_target_);
    opening.session_id.swap(start_session_);
    opening.binding = BindLocked(browser, opening.target_id, opening.session_id, url);
    return opening;
}

void Books::CreationStarted() {
    BooksLock lock;
    ++creations_in_flight_;
}

Books::Answer Books::CreationAnswered(CefRefPtr<BrowserImpl> browser, const std::string& target_id,
                                      const std::string& url) {
    BooksLock lock;
    Answer answer;
    // Each call must follow its own CreationStarted; the count says whether an answer may still
    // claim a held page.
    --creations_in_flight_;
    auto it = held_.find(target_id);
    if (it != held_.end()) {
        answer.attached = true;
        answer.session_id = it->second.session_id;
        answer.waiting = it->second.waiting;
        held_.erase(it);
        // Attach came first: the page waited in held_ and is bound now with the session it
        // attached with.
        answer.binding = BindLocked(browser, target_id, answer.session_id, url);
    } else if (!target_id.empty()) {
        // Answer came first: PageAttached binds the browser when the target attaches. An empty
        // target id means creation failed and nothing is awaited.
        awaited_[target_id] = Awaited{browser, url};
    }
    // Every creation answered: whatever else appeared meanwhile was not ours.
    if (creations_in_flight_ == 0) {
        // Example: two creations in flight and an unrelated page held; the first answer leaves it
        // held, the second brings the count to 0 and reports it as a stray.
        for (const auto& held : held_) answer.strays[held.first] = held.second.session_id;
        held_.clear();
    }
    return answer;
}

int Books::AskForAppWindow(CefRefPtr<BrowserImpl> browser, const std::string& url) {
    BooksLock lock;
    if (gone_) return -1;
    // The lowest number free: Chromium keeps each app window's place in the profile under its
    // name, so the names in use stay few.
    int number = 1;
    while (window_numbers_.count(number)) ++number;
    window_numbers_.insert(number);
    browser->books().window_number = number;
    // The placeholder is what PageAttached compares with the url of a page that attaches with no
    // opener.
    app_windows_.push_back(AppWindow{browser, WindowPlaceholder(number), url});
    return number;
}

bool Books::AppWindowMissing(CefRefPtr<BrowserImpl> browser, const std::string& placeholder,
                             std::string* url) {
    BooksLock lock;
    auto it = app_windows_.begin();
    while (it != app_windows_.end() && (it->browser != browser || it->placeholder != placeholder))
        ++it;
    // Attached meanwhile, or the browser closed, or another process's.
    if (it == app_windows_.end()) return false;
    *url = it->url;
    app_windows_.erase(it);
    int& number = browser->books().window_number;
    if (number > 0) window_numbers_.erase(number);
    // -1 marks the browser as having no window number, so a later Forget frees nothing.
    number = -1;
    return true;
}

Books::PageAttachment Books::PageAttached(const std::string& target_id,
                                          const std::string& session_id, bool waiting,
                                          bool has_opener, const std::string& target_url) {
    BooksLock lock;
    PageAttachment attachment;
    // Checked first: a target whose creation was already answered belongs to that browser whatever
    // else is true of it.
    auto it = awaited_.find(target_id);
    if (it != awaited_.end()) {
        attachment.kind = PageAttachment::kForBrowser;
        attachment.browser = it->second.browser;
        attachment.url = it->second.url;
        awaited_.erase(it);
        attachment.binding = BindLocked(attachment.browser, target_id, session_id, attachment.url);
        return attachment;
    }
    // The first page without an opener that nobody awaits is Chromium's own start window, kept
    // until OpenBrowser takes it.
    if (!start_seen_ && !has_opener) {
        attachment.kind = PageAttachment::kStartWindow;
        start_seen_ = true;
        start_target_ = target_id;
        start_session_ = session_id;
        return attachment;
    }
    if (!has_opener) {
        // An app window asked for by a second start of Chromium, known by its placeholder.
        for (auto app = app_windows_.begin(); app != app_windows_.end(); ++app) {
            if (app->placeholder != target_url) continue;
            attachment.kind = PageAttachment::kForBrowser;
            attachment.browser = app->browser;
            attachment.url = app->url;
            app_windows_.erase(app);
            attachment.binding =
                BindLocked(attachment.browser, target_id, session_id, attachment.url);
            return attachment;
        }
    }
    // Pages with an opener, or arriving while no creation is in flight, keep the default kind and
    // enter no books here.
    if (!has_opener && creations_in_flight_ > 0) {
        // Ours, most likely: Chromium attaches a new target before it answers the call that
        // created it.
        attachment.kind = PageAttachment::kHeld;
        held_[target_id] = Held{session_id, waiting};
    }
    return attachment;
}

CefRefPtr<BrowserImpl> Books::FrameAttached(const std::string& parent_session,
                                            const std::string& target_id,
                                            const std::string& session_id,
                                            const std::string& type) {
    BooksLock lock;
    auto it = sessions_.find(parent_session);
    // A child of an unknown session is not ours; the caller gets null.
    if (it == sessions_.end()) return nullptr;
    CefRefPtr<BrowserImpl> browser = it->second.browser;
    sessions_[session_id] = Session{target_id, type, browser};
    // An out-of-process frame's target id is the frame's id.
    browser->FrameLocked(target_id)->books().session_id = session_id;
    return browser;
}

// Shared workers are filed under the browser with the lowest identifier among page sessions; false
// when there is none.
bool Books::SharedWorkerAttached(const std::string& target_id, const std::string& session_id,
                                 const std::string& url) {
    BooksLock lock;
    CefRefPtr<BrowserImpl> browser = OldestBrowserLocked();
    if (!browser) return false;
    sessions_[session_id] = Session{target_id, "shared_worker", browser};
    FrameImpl::Books& worker = browser->FrameLocked(target_id)->books();
    worker.url = url;
    worker.origin = url;
    worker.session_id = session_id;
    return true;
}

CefRefPtr<BrowserImpl> Books::Detached(const std::string& session_id) {
    BooksLock lock;
    // The start window closed before any browser took it, so OpenBrowser must not bind to it.
    if (session_id == start_session_) {
        start_target_.clear();
        start_session_.clear();
    }
    for (auto it = held_.begin(); it != held_.end();)
        it = it->second.session_id == session_id ? held_.erase(it) : std::next(it);
    auto it = sessions_.find(session_id);
    if (it == sessions_.end()) return nullptr;
    // Only a page's own session returns its browser; a frame or worker session ending leaves the
    // browser open.
    CefRefPtr<BrowserImpl> gone = it->second.type == "page" ? it->second.browser : nullptr;
    // A shared worker's frame goes with it.
    if (it->second.type == "shared_worker" && it->second.browser)
        it->second.browser->books().frames.erase(it->second.target_id);
    ClearContextsLocked(session_id);
    sessions_.erase(it);
    return gone;
}

std::set<CefRefPtr<BrowserImpl>> Books::CloseEverything() {
    BooksLock lock;
    std::set<CefRefPtr<BrowserImpl>> browsers;
    // Set before the browsers are collected, so any BindLocked after this returns kGone instead of
    // binding to Chromium that has ended.
    gone_ = true;
    // The set merges a browser found under many sessions, or both bound and awaited, into one
    // entry.
    for (const auto& entry : sessions_)
        if (entry.second.browser) browsers.insert(entry.second.browser);
    for (const auto& entry : awaited_) browsers.insert(entry.second.browser);
    for (const auto& window : app_windows_) browsers.insert(window.browser);
    sessions_.clear();
    awaited_.clear();
    app_windows_.clear();
    held_.clear();
    contexts_.clear();
    start_target_.clear();
    start_session_.clear();
    return browsers;
}

void Books::Forget(BrowserImpl* browser) {
    BooksLock lock;
    for (auto it = sessions_.begin(); it != sessions_.end();) {
        // Compared by raw pointer: the browser may be mid-destruction, with no reference left to
        // take.
        if (it->second.browser.get() != browser) {
            ++it;
            continue;
        }
        ClearContextsLocked(it->first);
        it = sessions_.erase(it);
    }
    for (auto it = awaited_.begin(); it != awaited_.end();)
        it = it->second.browser.get() == browser ? awaited_.erase(it) : std::next(it);
    for (auto it = app_windows_.begin(); it != app_windows_.end();)
        it = it->browser.get() == browser ? app_windows_.erase(it) : std::next(it);
    // The window that Chromium opened at start keeps its number: nothing else shows in it.
    int& number = browser->books().window_number;
    if (number > 0) window_numbers_.erase(number);
    number = -1;
}

CefRefPtr<BrowserImpl> Books::BrowserOf(const std::string& session_id) const {
    BooksLock lock;
    auto it = sessions_.find(session_id);
    return it == sessions_.end() ? nullptr : it->second.browser;
}

void Books::AddStray(const std::string& target_id, const std::string& session_id, bool asked) {
    BooksLock lock;
    Stray& stray = strays_[target_id];
    stray.session_id = session_id;
    // Once asked, a stray stays asked even if added again with asked false.
    stray.asked = stray.asked || asked;
}

bool Books::IsStraySession(const std::string& session_id) const {
    BooksLock lock;
    for (const auto& entry : strays_)
        if (entry.second.session_id == session_id) return true;
    return false;
}

CefRefPtr<BrowserImpl> Books::AskAboutStray(const std::string& target_id) {
    BooksLock lock;
    // Creates the entry when the target is not yet a stray, so the next call also finds it asked.
    Stray& stray = strays_[target_id];
    // Only the first question about a stray gets a browser; every later one gets null.
    CefRefPtr<BrowserImpl> opener = stray.asked ? nullptr : OldestBrowserLocked();
    stray.asked = true;
    return opener;
}

Books::DocumentOwner Books::OwnerOfDocument(const std::string& frame_id,
                                            std::string* held_session) {
    BooksLock lock;
    // Checked in this order: stray, then ours, then held; a target in none of them is kUnknown.
    if (frame_id.empty()) return DocumentOwner::kOurs;  // no frame: nothing that can be a window
    if (strays_.count(frame_id)) return DocumentOwner::kStray;
    if (OursLocked(frame_id)) return DocumentOwner::kOurs;
    auto it = held_.find(frame_id);
    if (it == held_.end()) return DocumentOwner::kUnknown;
    *held_session = it->second.session_id;
    // Taken out of held_, so the caller owns it from here and CreationAnswered will not list it as
    // a stray.
    held_.erase(it);
    return DocumentOwner::kHeld;
}

bool Books::IsOurs(const std::string& frame_id) const {
    BooksLock lock;
    return OursLocked(frame_id);
}

CefRefPtr<BrowserImpl> Books::BrowserOfFrame(const std::string& frame_id) const {
    BooksLock lock;
    // Unlike OursLocked, awaited targets and sessions without a browser are not matched, since
    // there is no browser to return.
    for (const auto& entry : sessions_) {
        const CefRefPtr<BrowserImpl>& browser = entry.second.browser;
        if (browser &&
            (entry.second.target_id == frame_id || browser->books().frames.count(frame_id)))
            return browser;
    }
    return nullptr;
}

bool Books::OursLocked(const std::string& frame_id) const {
    for (const auto& entry : sessions_) {
        if (entry.second.target_id == frame_id) return true;
        const CefRefPtr<BrowserImpl>& browser = entry.second.browser;
        if (browser && browser->books().frames.count(frame_id)) return true;
    }
    // A target whose creation was answered but which has not attached yet also counts as ours.
    return awaited_.count(frame_id) != 0;
}

CefRefPtr<BrowserImpl> Books::OldestBrowserLocked() const {
    CefRefPtr<BrowserImpl> oldest;
    for (const auto& entry : sessions_) {
        const CefRefPtr<BrowserImpl>& browser = entry.second.browser;
        // Lowest GetIdentifier wins; for example identifiers 3 and 7 give the browser with 3.
        if (entry.second.type == "page" && browser &&
            (!oldest || browser->GetIdentifier() < oldest->GetIdentifier()))
            oldest = browser;
    }
    return oldest;
}

void Books::AddContextLocked(const std::string& session_id, int context_id,
                             const std::string& frame_id) {
    // Keyed by session and context id together, so the same context id under two sessions makes
    // two entries.
    contexts_[{session_id, context_id}] = frame_id;
}

bool Books::FindContextLocked(const std::string& session_id, int context_id,
                              std::string* frame_id) const {
    auto it = contexts_.find({session_id, context_id});
    if (it == contexts_.end()) return false;
    *frame_id = it->second;
    return true;
}

// Like FindContextLocked, but the entry is removed, so a second call with the same pair returns
// false.
bool Books::TakeContextLocked(const std::string& session_id, int context_id,
                              std::string* frame_id) {
    auto it = contexts_.find({session_id, context_id});
    if (it == contexts_.end()) return false;
    *frame_id = it->second;
    contexts_.erase(it);
    return true;
}

void Books::ClearContextsLocked(const std::string& session_id) {
    // Walks every context, since the map offers no lookup by session alone.
    for (auto it = contexts_.begin(); it != contexts_.end();)
        it = it->first.first == session_id ? contexts_.erase(it) : std::next(it);
}

bool Books::TargetOfLocked(const std::string& session_id, std::string* target_id) const {
    auto it = sessions_.find(session_id);
    if (it == sessions_.end()) return false;
    *target_id = it->second.target_id;
    return true;
}

}  // namespace cef_port
