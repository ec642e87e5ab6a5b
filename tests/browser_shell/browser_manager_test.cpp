/*
 * Tests the browser manager's tab records with fake browsers placed in real windows. Each test
 * opens tabs, reports browsers through the manager's events, then checks the records, window
 * visibility, frame loads and scripts, and the notices posted to the owner window. Table cases
 * cover the two URL look-ups. FindTabByCurrentUrl finds the first tab whose decoded stored URL is
 * contained in the text, ignoring ASCII case. FindTabByUrl needs the decoded open URL to equal the
 * text exactly. The remaining tests cover binding, showing, closing, resizing, scripts and
 * releasing every tab.
 */
#include <gtest/gtest.h>

#include "engine/settings.h"
#include "engine/window_messages.h"
#include "tests/browser_shell/manager_fixture.h"

namespace {

// ---- Tab look-ups -------------------------------------------------------------------------

struct CurrentUrlCase {
    // Becomes the test's name through the naming lambda, so it must be unique within the suite and
    // usable as a test name.
    const char* name;
    std::vector<std::string> tab_urls;  // opened in this order
    std::string text;
    // Counts tabs in the order tab_urls opened them.
    int expected;  // index of the tab found, -1 for none
};

// Cases print as their names in test listings.
void PrintTo(const CurrentUrlCase& c, std::ostream* os) { *os << c.name; }

class CurrentUrlLookup : public ManagerTest,
                         public ::testing::WithParamInterface<CurrentUrlCase> {};

TEST_P(CurrentUrlLookup, FindsFirstTabContainedInText) {
    const CurrentUrlCase& c = GetParam();
    for (const std::string& url : c.tab_urls) {
        open(url);
    }
    const _TABINFO* found = manager->FindTabByCurrentUrl(c.text);
    if (c.expected < 0) {
        EXPECT_EQ(found, nullptr);
    } else {
        EXPECT_EQ(found, &tab(c.expected));
    }
}

// StoredUrlDecoded shows that a%20b.html is compared as "a b.html". TextNotDecoded shows that the
// text side stays encoded. An empty stored URL is contained in any text, including an empty one,
// so the first tab wins in both empty cases.
INSTANTIATE_TEST_SUITE_P(
    Cases, CurrentUrlLookup,
    ::testing::Values(
        CurrentUrlCase{"BareNameInsideFullUrl",
                       {"index.html"},
                       "http://app/local_static/index.html?a=1&b=2",
                       0},
        CurrentUrlCase{"AsciiCaseIgnored", {"http://app/Index.html"}, "HTTP://APP/INDEX.HTML#x", 0},
        CurrentUrlCase{"NotContained", {"index.html"}, "http://app/other.html", -1},
        CurrentUrlCase{"LongerThanText", {"http://app/index.html?a=1"}, "index.html", -1},
        CurrentUrlCase{"EmptyUrlMatchesAll", {"", "x.html"}, "x.html", 0},
        CurrentUrlCase{"EmptyUrlMatchesEmptyText", {""}, "", 0},
        CurrentUrlCase{"FirstOfTwoContainedWins", {"a.html", "xa.html"}, "http://app/xa.html", 0},
        CurrentUrlCase{"OnlySecondContained", {"b.html", "xa.html"}, "http://app/xa.html", 1},
        CurrentUrlCase{"StoredUrlDecoded", {"a%20b.html"}, "http://app/a b.html", 0},
        CurrentUrlCase{"TextNotDecoded", {"a b.html"}, "http://app/a%20b.html", -1},
        // UTF-8 in the stored URL becomes GBK; GBK bytes are not case-folded.
        CurrentUrlCase{"Utf8StoredComparedAsGbk", {"%E4%B8%AD.html"}, "/\xd6\xd0.html", 0},
        CurrentUrlCase{"HighBytesCompareExactly", {"%E4%B8%AD.html"}, "/\xf6\xf0.html", -1}),
    [](const auto& info) { return std::string(info.param.name); });

// found is true when any tab matches.
struct OpenUrlCase {
    const char* name;
    std::string opened;
    std::string text;
    bool found;
};

void PrintTo(const OpenUrlCase& c, std::ostream* os) { *os << c.name; }

class OpenUrlLookup : public ManagerTest, public ::testing::WithParamInterface<OpenUrlCase> {};

TEST_P(OpenUrlLookup, ComparesDecodedOpenUrlExactly) {
    const OpenUrlCase& c = GetParam();
    open(c.opened);
    EXPECT_EQ(manager->FindTabByUrl(c.text) != nullptr, c.found);
}

// DecodedForm shows that + decodes to a space as %20 does. CaseCounts and NoContainment show that
// this look-up folds no case and accepts no substring.
INSTANTIATE_TEST_SUITE_P(
    Cases, OpenUrlLookup,
    ::testing::Values(OpenUrlCase{"Same", "http://app/a.html", "http://app/a.html", true},
                      OpenUrlCase{"DecodedForm", "http://app/a%20b+c", "http://app/a b c", true},
                      OpenUrlCase{"EncodedTextIsNotDecoded", "a%20b", "a%20b", false},
                      OpenUrlCase{"CaseCounts", "http://app/a.html", "http://app/A.html", false},
                      OpenUrlCase{"NoContainment", "a.html", "xa.html", false}),
    [](const auto& info) { return std::string(info.param.name); });

// FindTabByHwnd(nullptr) returns the first tab not yet bound to a window. It moves to tab 1 once
// a.html's browser binds tab 0.
TEST_F(ManagerTest, OwnerLookupIgnoresNullAndHwndLookupFindsFirstUnbound) {
    open("a.html");
    open("b.html");
    EXPECT_EQ(manager->FindTabByOwner(nullptr), nullptr);
    EXPECT_EQ(manager->FindTabByOwner(main_window), &tab(0));
    EXPECT_EQ(manager->FindTabByHwnd(nullptr), &tab(0));

    manager->OnBrowserCreated(make_browser("a.html"));
    EXPECT_EQ(manager->FindTabByHwnd(nullptr), &tab(1));
}

// A stored URL is decoded again at each comparison. Opening p%2541.html and loading stores
// p%41.html, which the next look-up decodes to pA.html.
TEST_F(ManagerTest, StoredUrlIsDecodedAgainAtEveryComparison) {
    open("p%2541.html");
    CefRefPtr<FakeBrowser> browser = make_browser("http://app/p%2541.html");
    // First finished load: the tab's p%41.html (decoded once) is in the page's decoded URL.
    manager->OnLoadEnd(browser, browser->frame, 200);
    EXPECT_EQ(tab(0).url, "http://app/p%41.html");
    EXPECT_EQ(tab(0).hwnd, browser->host->window);
    // The stored text now decodes to pA.html, which the same page's URL no longer holds.
    EXPECT_EQ(manager->FindTabByCurrentUrl("http://app/p%41.html"), nullptr);
    EXPECT_NE(manager->FindTabByCurrentUrl("http://app/pA.html"), nullptr);
}

// ---- OpenUrl, binding, showing --------------------------------------------------------------

TEST_F(ManagerTest, OpenUrlNumbersEveryCallAndReusesTabsByUrl) {
    // Each call gets a new number rather than a tab index: the third call returns 2 while there
    // are still 2 tabs.
    EXPECT_EQ(open("a.html"), 0);
    EXPECT_EQ(open("b.html", "side"), 1);
    ASSERT_EQ(manager->Tabs().size(), 2u);
    EXPECT_EQ(tab(1).group, "side");
    EXPECT_EQ(tab(1).openUrl, "b.html");
    EXPECT_EQ(tab(1).owner, main_window);
    EXPECT_EQ(tab(1).browser.get(), nullptr);
    EXPECT_EQ(tab(1).hwnd, nullptr);

    // Reusing a tab whose browser has not been reported: a new number, no new tab, nothing else.
    EXPECT_EQ(open("a.html"), 2);
    EXPECT_EQ(manager->Tabs().size(), 2u);

    // Reopening a.html once its browser is bound shows the hidden browser window again. The
    // frame's load list then holds a.html once, and the tab keeps id 0.
    CefRefPtr<FakeBrowser> browser = make_browser("a.html");
    manager->OnBrowserCreated(browser);
    ShowWindow(browser->host->window, SW_HIDE);
    EXPECT_EQ(open("a.html"), 3);
    EXPECT_EQ(manager->Tabs().size(), 2u);
    EXPECT_EQ(tab(0).id, 0);
    EXPECT_EQ(browser->frame->loads, std::vector<std::string>{"a.html"});
    EXPECT_TRUE(IsWindowVisible(browser->host->window));
}

// Binding matches a browser to a tab through its parent window. A second report of the same
// browser is found by its window and changes nothing. Both reports still post a notice to the main
// window, and each notice says the browser was already bound on arrival.
TEST_F(ManagerTest, BrowserCreatedBindsByParentAndPostsToOwnerAfterBinding) {
    open("a.html");
    open("b.html");
    CefRefPtr<FakeBrowser> first = make_browser("a.html");
    manager->OnBrowserCreated(first);
    EXPECT_EQ(tab(0).browser.get(), first.get());
    EXPECT_EQ(tab(0).hwnd, first->host->window);
    EXPECT_EQ(tab(1).hwnd, nullptr);

    // Reported again (a finished load): found by its window, nothing changes.
    manager->OnBrowserCreated(first);
    EXPECT_EQ(tab(0).browser.get(), first.get());

    pump_messages();
    ASSERT_EQ(created_notices().size(), 2u);
    for (const CreatedNotice& notice : created_notices()) {
        EXPECT_EQ(notice.target, main_window);
        EXPECT_EQ(notice.browser_window, first->host->window);
        EXPECT_TRUE(notice.bound_on_arrival);
    }
}

// A browser in another top-level window, here one for devtools, takes over tab 0. The tab returns
// to its own browser when that browser reports again. The devtools notice is the second of the
// three posted.
TEST_F(ManagerTest, BrowserOfAnotherWindowTakesFirstMainTabUntilItsOwnReportsAgain) {
    open("a.html");
    CefRefPtr<FakeBrowser> own = make_browser("a.html");
    manager->OnBrowserCreated(own);

    const HWND debug_window = make_top_window(1400, 900);
    CefRefPtr<FakeBrowser> tools = make_browser("devtools://x", debug_window);
    manager->OnBrowserCreated(tools);
    EXPECT_EQ(tab(0).browser.get(), tools.get());
    EXPECT_EQ(tab(0).hwnd, tools->host->window);

    manager->OnBrowserCreated(own);
    EXPECT_EQ(tab(0).browser.get(), own.get());
    pump_messages();
    ASSERT_EQ(created_notices().size(), 3u);
    EXPECT_EQ(created_notices()[1].target, main_window);
    EXPECT_EQ(created_notices()[1].browser_window, tools->host->window);
    DestroyWindow(debug_window);
}

// With no tabs open, a browser binds to nothing and no notice is posted.
TEST_F(ManagerTest, BrowserMatchingNoTabIsIgnored) {
    manager->OnBrowserCreated(make_browser("a.html"));
    pump_messages();
    EXPECT_TRUE(created_notices().empty());
}

// b.html loaded last, so showing b reloads it in b while a is not reloaded. Showing b hides a,
// which shares its group, and leaves c in "other" visible. A window with no tab changes nothing.
TEST_F(ManagerTest, ShowTabHidesItsGroupShowsItAndRenavigatesTabOfLastLoad) {
    open("a.html");
    open("b.html");
    open("c.html", "other");
    CefRefPtr<FakeBrowser> a = make_browser("a.html");
    CefRefPtr<FakeBrowser> b = make_browser("b.html");
    CefRefPtr<FakeBrowser> c = make_browser("c.html");
    manager->OnLoadEnd(a, a->frame, 200);
    manager->OnLoadEnd(c, c->frame, 200);
    manager->OnLoadEnd(b, b->frame, 200);  // lastUrl: b.html
    ShowWindow(b->host->window, SW_HIDE);

    manager->ShowTab(b->host->window);
    EXPECT_FALSE(IsWindowVisible(a->host->window));
    EXPECT_TRUE(IsWindowVisible(b->host->window));
    EXPECT_TRUE(IsWindowVisible(c->host->window));
    EXPECT_EQ(b->frame->loads, std::vector<std::string>{"b.html"});
    EXPECT_TRUE(a->frame->loads.empty());

    manager->ShowTab(make_child_window(main_window, 0, 0, 1, 1));  // no tab: nothing
    EXPECT_TRUE(IsWindowVisible(b->host->window));
}

// ---- Events ---------------------------------------------------------------------------------

TEST_F(ManagerTest, LoadEndRecordsEveryLoadAndRebindsMatchingTab) {
    // A main-frame load rebinds the tab and stores the URL as given, keeping case and fragment. A
    // subframe load only updates LastUrl, which is stored decoded.
    open("http://app/index.html");
    CefRefPtr<FakeBrowser> page = make_browser("http://APP/INDEX.HTML#part");
    manager->OnLoadEnd(page, page->frame, 200);
    EXPECT_EQ(tab(0).url, "http://APP/INDEX.HTML#part");
    EXPECT_EQ(tab(0).browser.get(), page.get());

    CefRefPtr<FakeFrame> sub = new FakeFrame("http://ads/frame%20x.html");
    manager->OnLoadEnd(page, sub, 200);
    EXPECT_EQ(manager->LastUrl(), "http://ads/frame x.html");
    EXPECT_EQ(tab(0).url, "http://APP/INDEX.HTML#part");
}

// A browser bound by window gets its tab's URL, stored decoded, and its title. An unbound browser
// matched by open URL updates only the title and does not bind the tab. A browser matching neither
// changes no tab.
TEST_F(ManagerTest, TitleChangeUpdatesTabByWindowElseByOpenUrl) {
    open("http://app/a.html");
    open("http://app/b.html");
    CefRefPtr<FakeBrowser> bound = make_browser("http://app/moved%20on.html");
    manager->OnBrowserCreated(bound);
    manager->OnTitleChange(bound, "\xe4\xb8\xad");
    EXPECT_EQ(tab(0).url, "http://app/moved on.html");
    EXPECT_EQ(tab(0).title, "\xe4\xb8\xad");  // UTF-8, as the page gave it

    CefRefPtr<FakeBrowser> stray = make_browser("http://app/b.html", make_top_window());
    manager->OnTitleChange(stray, "B");
    EXPECT_EQ(tab(1).title, "B");
    EXPECT_EQ(tab(1).hwnd, nullptr);  // no binding here

    CefRefPtr<FakeBrowser> unknown = make_browser("http://app/c.html", make_top_window());
    manager->OnTitleChange(unknown, "C");
    EXPECT_EQ(tab(0).title, "\xe4\xb8\xad");
    EXPECT_EQ(tab(1).title, "B");
}

// A null window or a window with no tab closes nothing. Closing a asks its browser to close once
// with false and removes only a's record, keeping the order of the others.
TEST_F(ManagerTest, CloseTabAsksBrowserToCloseAndRemovesOnlyItsRecord) {
    open("a.html");
    open("b.html");
    open("c.html");
    CefRefPtr<FakeBrowser> a = make_browser("a.html");
    CefRefPtr<FakeBrowser> b = make_browser("b.html");
    manager->OnLoadEnd(a, a->frame, 200);
    manager->OnLoadEnd(b, b->frame, 200);

    manager->CloseTab(nullptr);
    manager->CloseTab(make_child_window(main_window, 0, 0, 1, 1));
    EXPECT_EQ(manager->Tabs().size(), 3u);

    manager->CloseTab(a->host->window);
    EXPECT_EQ(a->host->closes, std::vector<bool>{false});
    ASSERT_EQ(manager->Tabs().size(), 2u);
    EXPECT_EQ(tab(0).openUrl, "b.html");
    EXPECT_EQ(tab(1).openUrl, "c.html");
}

// The main browser, bound through OnAfterCreated, is fitted to the client rectangle at the main
// window's origin. The other bound browser keeps its offset of 11, 13 but takes the 640 by 480
// size. The unbound tab stays without a browser.
TEST_F(ManagerTest, ResizeFitsMainBrowserAndSizesOtherBoundTabs) {
    open("a.html");
    open("b.html");
    open("c.html");  // stays unbound
    CefRefPtr<FakeBrowser> a =
        new FakeBrowser(make_child_window(main_window, 5, 7, 100, 100), "a.html");
    CefRefPtr<FakeBrowser> b =
        new FakeBrowser(make_child_window(main_window, 11, 13, 100, 100), "b.html");
    manager->Handler()->OnAfterCreated(a);  // the main browser, bound to the first tab
    manager->OnLoadEnd(b, b->frame, 200);
    ASSERT_EQ(tab(1).browser.get(), b.get());

    const RECT client = {0, 0, 640, 480};
    manager->ResizeBrowsers(&client);

    RECT rc;
    GetWindowRect(a->host->window, &rc);
    POINT origin = {0, 0};
    ClientToScreen(main_window, &origin);
    EXPECT_EQ(rc.left, origin.x);
    EXPECT_EQ(rc.top, origin.y);
    EXPECT_EQ(rc.right - rc.left, 640);
    EXPECT_EQ(rc.bottom - rc.top, 480);

    GetWindowRect(b->host->window, &rc);
    EXPECT_EQ(rc.left, origin.x + 11);
    EXPECT_EQ(rc.top, origin.y + 13);
    EXPECT_EQ(rc.right - rc.left, 640);
    EXPECT_EQ(rc.bottom - rc.top, 480);
    EXPECT_EQ(tab(2).browser.get(), nullptr);
}

// Without a main browser, nothing is moved, and the window stays 100 wide.
TEST_F(ManagerTest, ResizeWithoutMainBrowserMovesNothing) {
    open("a.html");
    const HWND window = make_child_window(main_window, 5, 7, 100, 100);
    manager->OnBrowserCreated(new FakeBrowser(window, ""));
    const RECT client = {0, 0, 640, 480};
    manager->ResizeBrowsers(&client);
    RECT rc;
    GetClientRect(window, &rc);
    EXPECT_EQ(rc.right, 100);
}

// Scripts go only to the first tab's browser and are dropped while that tab is missing or unbound.
// They run with the "domain" setting as their script URL and a start line of 0. The setting is
// erased at the end for the tests that follow.
TEST_F(ManagerTest, ScriptsGoToFirstTabWithDomainAsScriptUrl) {
    settings_map["domain"] = "http://app.local/";
    manager->RunScript("early();");  // no tab: dropped

    open("a.html");
    open("b.html");
    CefRefPtr<FakeBrowser> b = make_browser("b.html");
    manager->OnLoadEnd(b, b->frame, 200);
    manager->RunScript("unbound_first();");  // first tab not bound: dropped
    EXPECT_TRUE(b->frame->scripts.empty());

    CefRefPtr<FakeBrowser> a = make_browser("a.html");
    manager->OnLoadEnd(a, a->frame, 200);
    manager->RunScript("down_process(1, 2);");
    ASSERT_EQ(a->frame->scripts.size(), 1u);
    EXPECT_EQ(a->frame->scripts[0].code, "down_process(1, 2);");
    EXPECT_EQ(a->frame->scripts[0].script_url, "http://app.local/");
    EXPECT_EQ(a->frame->scripts[0].start_line, 0);
    settings_map.erase("domain");
}

// CloseAll empties the records and drops the manager's references to browsers. It does not ask any
// browser to close and leaves its window in place. On an empty manager it does nothing.
TEST_F(ManagerTest, CloseAllReleasesBrowsersWithoutClosingThem) {
    manager->CloseAll();  // empty: nothing
    open("a.html");
    CefRefPtr<FakeBrowser> a = make_browser("a.html");
    manager->OnBrowserCreated(a);
    EXPECT_FALSE(a->HasOneRef());
    manager->CloseAll();
    EXPECT_TRUE(manager->Tabs().empty());
    EXPECT_TRUE(a->HasOneRef());
    EXPECT_TRUE(a->host->closes.empty());
    EXPECT_TRUE(IsWindow(a->host->window));
}

}  // namespace
