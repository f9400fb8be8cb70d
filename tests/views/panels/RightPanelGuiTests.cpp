#include "app/ProfileContext.hpp"
#include "assistant/views/IntelligencePanel.hpp"
#include "design/components/VeruIconButton.hpp"
#include "platform/webkit/WebKitWebsiteDataStore.hpp"
#include "support/gui/ColorSchemeForTest.hpp"
#include "support/gui/GuiTest.hpp"
#include "support/gui/LiveWindowFixture.hpp"
#include "support/gui/PointerClicks.hpp"
#include "support/gui/Screenshots.hpp"
#include "support/gui/WidgetLookup.hpp"
#include "support/windows/FakeWindowEnvironment.hpp"
#include "tabs/BrowserTab.hpp"
#include "tabs/SitePermissionStore.hpp"
#include "views/app/BrowserWindow.hpp"
#include "views/panels/DeveloperPanel.hpp"
#include "views/panels/InfoRow.hpp"
#include "views/panels/PageInfoPanel.hpp"
#include "views/panels/RightPanelView.hpp"
#include "views/window/BrowserRootView.hpp"
#include "windows/BrowserWindowState.hpp"

#include <adwaita.h>
#include <gtest/gtest.h>
#include <libsoup/soup.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>

using namespace quarn;
using namespace quarn::test;
using namespace std::chrono_literals;

namespace {

// A file that cannot be opened reads as an empty string. A check that some text is absent
// therefore also passes when the file is missing.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class RightPanelGui : public LiveWindowFixture {
protected:
    // `state` refers into the controller, so the controller has to be declared, and thus
    // initialised, first.
    std::shared_ptr<BrowserWindowController> controller = openWindow();
    BrowserWindowState& state = *controller->state();

    RightPanelView* panelView() { return controller->rootView()->rightPanel(); }
    template <typename Panel>
    Panel* panel() {
        // Null means either that no panel is open or that the open one is of another type. Callers
        // assert on the result before using it.
        return panelView() ? dynamic_cast<Panel*>(panelView()->panel()) : nullptr;
    }
    // Opens the developer panel in a window with a handle (clipboard, save panels),
    // and waits until it has read the page; null when it did not.
    DeveloperPanel* showDeveloperPanel() {
        state.setWindow(handle);
        state.rightPanel = RightPanel::developer;
        auto* developer = panel<DeveloperPanel>();
        // Loading having ended is not enough, since it could end without a result; the metadata
        // has to be there too.
        if (!developer ||
            !runMainLoopUntil([&] { return !developer->model().loading() && developer->model().metadata(); }))
            return nullptr;
        return developer;
    }

    std::shared_ptr<FakeWindowHandle> handle = std::make_shared<FakeWindowHandle>();
    WebKitNetworkSession* session(const BrowserTab& tab) {
        // The cast is to a reference, so a data store of another kind throws std::bad_cast here
        // instead of passing on a null pointer.
        return dynamic_cast<WebKitWebsiteDataStore&>(*tab.profile->dataStore).networkSession();
    }
    void addCookie(const BrowserTab& tab, const char* name, const char* domain, const char* path = "/",
                   bool secure = false, bool httpOnly = false) {
        // The age is in seconds: 3600 * 24 * 30 = 2,592,000, or 30 days. A positive age gives the
        // cookie an expiry date; -1 would make it a session cookie, and 0 would expire it at once.
        SoupCookie* cookie = soup_cookie_new(name, "1", domain, path, 3600 * 24 * 30);
        soup_cookie_set_secure(cookie, secure);
        soup_cookie_set_http_only(cookie, httpOnly);
        // The callback is a plain C function and gets the address of this local as its data, which
        // is why the function waits for it before returning. A failed ASSERT in here leaves only
        // this helper; the calling test goes on.
        bool done = false;
        webkit_cookie_manager_add_cookie(
            webkit_network_session_get_cookie_manager(session(tab)), cookie, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                webkit_cookie_manager_add_cookie_finish(WEBKIT_COOKIE_MANAGER(source), result, nullptr);
                *static_cast<bool*>(data) = true;
            },
            &done);
        soup_cookie_free(cookie);
        ASSERT_TRUE(runMainLoopUntil([&] { return done; }));
    }
    std::vector<HTTPCookie> allCookies(const BrowserTab& tab) {
        // The optional tells "not answered yet" from "answered with no cookies", which an empty
        // vector alone could not.
        std::optional<std::vector<HTTPCookie>> all;
        tab.profile->dataStore->fetchCookies([&](std::vector<HTTPCookie> cookies) { all = std::move(cookies); });
        EXPECT_TRUE(runMainLoopUntil([&] { return all.has_value(); }));
        return all.value_or(std::vector<HTTPCookie>{});
    }
    // Shows `html` in the tab as if it came from `base`, without the network.
    void showHTML(BrowserTab& tab, const std::string& html, const std::string& base) {
        // WebKit takes `base` as the page's address, so the tab reports it as its URL and relative
        // links resolve against it. That is also why the wait is for `base` and not for a served
        // address.
        webkit_web_view_load_html(WEBKIT_WEB_VIEW(webViewOf(tab)), html.c_str(), base.c_str());
        ASSERT_TRUE(waitForPage(tab, base)) << base;
    }
    // "name@domain/path" of each cookie; the store's order of same-named cookies is its own, so sorted.
    static std::vector<std::string> names(const std::vector<HTTPCookie>& cookies) {
        std::vector<std::string> out;
        for (const auto& c : cookies) out.push_back(c.name + "@" + c.domain + c.path);
        std::sort(out.begin(), out.end());
        return out;
    }
};

constexpr const char* kPlain = "<html><head><title>Plain</title></head><body><p>Plain.</p></body></html>";

}  // namespace

TEST_F(RightPanelGui, TheHeaderFollowsThePanelAndATabSwitchRebuildsIt) {
    serve("/one", kPlain);
    serve("/two", kPlain);
    auto first = openPage(*controller, "/one");
    auto second = openPage(*controller, "/two");
    EXPECT_FALSE(panelView()) << "nothing while no panel is open";

    state.rightPanel = RightPanel::developer;
    ASSERT_TRUE(panelView());
    EXPECT_EQ(panelView()->title(), "Developer Tools");
    auto* developer = panel<DeveloperPanel>();
    ASSERT_TRUE(developer);
    // The page opened last is the selected one, so the panel starts on `second`.
    EXPECT_EQ(developer->model().tab(), second);
    ASSERT_TRUE(runMainLoopUntil([&] { return !developer->model().loading(); }));
    // Sections go by index: 0 Metadata, 1 Links, 2 Resources, 3 Source. Both the section and the
    // filter are moved off their defaults here, so that the checks after the tab switch can tell a
    // new panel from a reused one.
    developer->sectionButton(1).set_active(true);
    EXPECT_EQ(developer->model().section(), 1);
    developer->model().linkFilter = "needle";

    // Another tab: a new panel on Metadata with an empty filter.
    state.selectTab(first);
    // `developer` belongs to the panel of the other tab and is not used past this point.
    auto* rebuilt = panel<DeveloperPanel>();
    ASSERT_TRUE(rebuilt);
    EXPECT_EQ(rebuilt->model().tab(), first);
    EXPECT_EQ(rebuilt->model().section(), 0);
    EXPECT_TRUE(rebuilt->sectionButton(0).get_active());
    EXPECT_EQ(rebuilt->model().linkFilter(), "");
    // And back: nothing of the earlier panel comes back either.
    state.selectTab(second);
    ASSERT_TRUE(panel<DeveloperPanel>());
    EXPECT_EQ(panel<DeveloperPanel>()->model().section(), 0);
    EXPECT_EQ(panel<DeveloperPanel>()->model().linkFilter(), "");

    // The assistant's panel, under its header.
    state.rightPanel = RightPanel::intelligence;
    ASSERT_TRUE(panelView());
    EXPECT_EQ(panelView()->title(), "Quarn Intelligence");
    EXPECT_TRUE(panel<IntelligencePanel>());

    state.rightPanel = RightPanel::pageInfo;
    EXPECT_EQ(panelView()->title(), "Page Information");
    EXPECT_TRUE(panel<PageInfoPanel>());

    // Close writes none, and the host takes the panel away.
    g_signal_emit_by_name(panelView()->closeButton().gobj(), "clicked");
    // The state and the panel's absence are read straight after the click with no wait, so closing
    // has to take effect within the signal.
    EXPECT_EQ(state.rightPanel(), RightPanel::none);
    EXPECT_FALSE(panelView());
}

TEST_F(RightPanelGui, PageInformationListsAndDeletesOnlyTheSitesOwnCookies) {
    serve("/one", kPlain);
    auto tab = openPage(*controller, "/one");
    addCookie(*tab, "shared", "www.example.com");
    addCookie(*tab, "shared", "www.example.com", "/account");
    addCookie(*tab, "wide", ".example.com", "/", true, true);
    addCookie(*tab, "sub", "other.example.com");
    addCookie(*tab, "shared", "ample.com");
    showHTML(*tab, "<html><body><a id='next' href='#next'>next</a></body></html>", "https://www.example.com/");

    state.rightPanel = RightPanel::pageInfo;
    auto* info = panel<PageInfoPanel>();
    ASSERT_TRUE(info);
    ASSERT_TRUE(runMainLoopUntil([&] { return info->model().cookies().size() == 4; }))
        << ::testing::PrintToString(names(info->model().cookies()));
    EXPECT_EQ(names(info->model().cookies()),
              (std::vector<std::string>{"shared@www.example.com/", "shared@www.example.com/account",
                                        "sub@other.example.com/", "wide@.example.com/"}));
    // The rows are drawn with their details.
    ASSERT_TRUE(runMainLoopUntil([&] { return info->cookieDeleteButtons().size() == 4; }));
    auto* caption = findWidgetByName(GTK_WIDGET(info->gobj()), "page-info-no-cookies");
    EXPECT_FALSE(caption);

    // Deleting one reloads the list; the same-named cookies of ample.com and
    // of another path stay in the store.
    const auto& listed = info->model().cookies();
    const size_t target = std::find_if(listed.begin(), listed.end(), [](const HTTPCookie& c) {
                              return c.name == "shared" && c.path == "/";
                          }) - listed.begin();
    // When nothing matches, the subtraction gives the size of the list, which this check stops
    // before it is used as an index.
    ASSERT_LT(target, listed.size());
    g_signal_emit_by_name(info->cookieDeleteButtons()[target]->gobj(), "clicked");
    ASSERT_TRUE(runMainLoopUntil([&] { return info->model().cookies().size() == 3; }));
    EXPECT_EQ(names(info->model().cookies()), (std::vector<std::string>{"shared@www.example.com/account",
                                                                         "sub@other.example.com/",
                                                                         "wide@.example.com/"}));
    // The whole store is read as well, because the panel's own list could not show that a cookie
    // of ample.com had been lost.
    EXPECT_EQ(names(allCookies(*tab)), (std::vector<std::string>{"shared@ample.com/", "shared@www.example.com/account",
                                                   "sub@other.example.com/", "wide@.example.com/"}));

    // Following a link reloads the list: a cookie removed behind the panel's back goes from it.
    bool removed = false;
    tab->profile->dataStore->deleteCookie({"sub", "1", "other.example.com", "/", std::nullopt, false, false}, [&] { removed = true; });
    ASSERT_TRUE(runMainLoopUntil([&] { return removed; }));
    // The store now has two cookies of the site while the panel still lists three. This stale
    // count is what gives the check at the end its meaning: the drop to two must come from
    // following the link.
    EXPECT_EQ(info->model().cookies().size(), 3u) << "nothing else reloads the list";
    bool clicked = false;
    // The link changes just the fragment, so no new document is loaded; the change of address
    // alone has to reload the list. The wait for the script's answer comes first because the
    // callback writes to a local.
    tab->evaluatePageScript("document.getElementById('next').click(); 'ok'",
                            [&](std::optional<std::string>) { clicked = true; });
    ASSERT_TRUE(runMainLoopUntil([&] { return clicked; }));
    ASSERT_TRUE(runMainLoopUntil([&] { return tab->url() == Url::parse("https://www.example.com/#next"); }));
    EXPECT_TRUE(runMainLoopUntil([&] { return info->model().cookies().size() == 2; }));
}

TEST_F(RightPanelGui, PermissionPickersAndTheBlockerButton) {
    serve("/one", kPlain);
    auto tab = openPage(*controller, "/one");
    showHTML(*tab, kPlain, "https://www.example.com/");
    state.rightPanel = RightPanel::pageInfo;
    auto* info = panel<PageInfoPanel>();
    ASSERT_TRUE(info);
    Gtk::DropDown* javascript = info->picker(SitePermission::javascript);
    ASSERT_TRUE(javascript);
    EXPECT_EQ(javascript->get_selected(), 0u) << "Default";
    // Positions depend on the picker: the one for JavaScript has three entries with Deny at 2,
    // while the camera's has four. The numbers passed to set_selected() below hold for this
    // picker.
    EXPECT_EQ(javascript->get_model()->get_n_items(), 3u) << "no Ask for JavaScript";
    EXPECT_EQ(info->picker(SitePermission::camera)->get_model()->get_n_items(), 4u);

    auto& permissions = *tab->profile->permissions;
    javascript->set_selected(2);  // Deny
    EXPECT_EQ(permissions.decision(SitePermission::javascript, "example.com"), PermissionDecision::deny);
    const auto file = *permissions.store().url();
    EXPECT_NE(readFile(file).find("example.com"), std::string::npos);
    ASSERT_TRUE(runMainLoopUntil([&] { return info->picker(SitePermission::javascript) != javascript; }))
        << "the rows are read again after a change";
    // The change made new rows, so the old picker pointer was good only for the comparison above
    // and is fetched again before use.
    javascript = info->picker(SitePermission::javascript);
    EXPECT_EQ(javascript->get_selected(), 2u);
    javascript->set_selected(0);  // Default
    // Default is stored as no entry at all, hence nullopt instead of a decision of its own.
    EXPECT_EQ(permissions.decision(SitePermission::javascript, "example.com"), std::nullopt);
    EXPECT_EQ(readFile(file).find("example.com"), std::string::npos) << "the site's entry left the file";

    // The blocker button: On, Off for an exempt site, Off and disabled while the blocker is off.
    ASSERT_TRUE(environment->settings().contentBlockerEnabled);
    ASSERT_TRUE(info->blockerButton());
    EXPECT_EQ(info->blockerButton()->get_label(), "On");
    EXPECT_TRUE(info->blockerButton()->is_sensitive());
    g_signal_emit_by_name(info->blockerButton()->gobj(), "clicked");
    // The button is tested for null first, as the rows may be made anew while the loop runs.
    ASSERT_TRUE(runMainLoopUntil([&] { return info->blockerButton() && info->blockerButton()->get_label() == "Off"; }));
    EXPECT_TRUE(environment->settings().isBlockerDisabled("www.example.com"));
    EXPECT_TRUE(info->blockerButton()->is_sensitive());
    AppSettings settings = environment->settings();
    settings.contentBlockerEnabled = false;
    // With the exemption gone, "Off" can only come from the blocker being off as a whole. The
    // label is the same in both cases; what tells them apart is that the button is now
    // insensitive.
    settings.blockerDisabledHosts.clear();
    environment->setSettings(settings);
    ASSERT_TRUE(runMainLoopUntil([&] { return !info->blockerButton()->is_sensitive(); }));
    EXPECT_EQ(info->blockerButton()->get_label(), "Off");
}

TEST_F(RightPanelGui, CertificateRowsOnAnHttpsPage) {
    LoopbackServer secure(LoopbackServer::Scheme::Https);
    secure.get("/", [](const httplib::Request&, httplib::Response& res) { res.set_content(kPlain, "text/html"); });
    // The tab starts on a plain HTTP page so that it has a network session to prepare before the
    // secure page is requested.
    serve("/one", kPlain);
    auto tab = openPage(*controller, "/one");
    GError* error = nullptr;
    GTlsCertificate* certificate = g_tls_certificate_new_from_pem(secure.certificatePem().c_str(), -1, &error);
    ASSERT_TRUE(certificate) << (error ? error->message : "");
    webkit_network_session_allow_tls_certificate_for_host(session(*tab), certificate, "127.0.0.1");
    g_object_unref(certificate);
    tab->load(*Url::parse(secure.url("/")), true);
    ASSERT_TRUE(waitForPage(*tab, secure.url("/")));
    // The certificate is waited for separately from the page, so that the panel opened next finds
    // it already there.
    ASSERT_TRUE(runMainLoopUntil([&] { return tab->certificate().has_value(); }));

    state.rightPanel = RightPanel::pageInfo;
    auto* info = panel<PageInfoPanel>();
    ASSERT_TRUE(info);
    ASSERT_TRUE(runMainLoopUntil([&] {
        for (InfoRow* row : descendants<InfoRow>(*info))
            if (row->labelText() == "Certificate issued to") return true;
        return false;
    }));
    std::map<std::string, std::string> rows;
    // Rows are keyed by label. A label the panel does not show then reads as an empty value, so
    // the comparisons below fail instead of crashing.
    for (InfoRow* row : descendants<InfoRow>(*info)) rows[row->labelText()] = row->valueText();
    EXPECT_EQ(rows["URL"], secure.url("/"));
    EXPECT_EQ(rows["Certificate issued to"], tab->certificate()->subject);
    EXPECT_EQ(rows["Issued by"], tab->certificate()->issuer);
    // The expiry date is optional, so its row is checked only when the certificate has one.
    if (tab->certificate()->expires) {
        EXPECT_FALSE(rows["Expires"].empty());
    }
}

TEST_F(RightPanelGui, ExportAndSaveWriteTheirFilesAndSaveTakesTheWholePage) {
    // 450,000 characters are more than the source view displays, and the "END" paragraph comes
    // after them. Finding both in the saved file proves that saving does not start from the
    // shortened text.
    const std::string body(450'000, 'w');
    serve("/big", "<html><head><title>Big</title></head><body><p>" + body +
                      "</p><a href='https://example.org/x' rel='nofollow'>Out</a><img src='/missing.png'>"
                      "<p id='end'>END</p></body></html>");
    auto tab = openPage(*controller, "/big");
    auto* developer = showDeveloperPanel();
    ASSERT_TRUE(developer);

    // Links: the filter narrows the list as typed.
    developer->sectionButton(1).set_active(true);
    ASSERT_EQ(developer->shownLinks().size(), 1u);
    developer->model().linkFilter = "EXAMPLE.ORG";
    EXPECT_EQ(developer->shownLinks().size(), 1u);
    developer->model().linkFilter = "nowhere";
    EXPECT_TRUE(developer->shownLinks().empty());

    // Source: cut for display, copied as shown.
    developer->sectionButton(3).set_active(true);
    ASSERT_TRUE(developer->sourceView());
    auto buffer = developer->sourceView()->get_buffer();
    EXPECT_TRUE(std::string(buffer->get_text()).ends_with("use Save to get the whole document. -->"));
    g_signal_emit_by_name(findWidgetByName(GTK_WIDGET(developer->gobj()), "developer-copy"), "clicked");
    ASSERT_EQ(handle->copied.size(), 1u);
    EXPECT_EQ(handle->copied[0], developer->model().source());

    ScratchFolder folder{"quarn-developer-save"};
    g_signal_emit_by_name(findWidgetByName(GTK_WIDGET(developer->gobj()), "developer-save"), "clicked");
    // The fake handle keeps each save panel with its callback. Nothing is written until the test
    // plays the user and calls done() with a path.
    ASSERT_EQ(handle->savePanels.size(), 1u);
    EXPECT_EQ(handle->savePanels[0].panel.suggestedName, "127.0.0.1.html");
    handle->savePanels[0].done(folder / "page.html");
    ASSERT_TRUE(runMainLoopUntil([&] { return std::filesystem::exists(folder / "page.html"); }));
    const std::string saved = readFile(folder / "page.html");
    EXPECT_NE(saved.find(body), std::string::npos) << "the whole page, beyond the cut";
    // The page was served with single quotes around the id, while the saved file has double ones:
    // what is saved is the document as the engine writes it out, not the bytes the server sent.
    EXPECT_NE(saved.find("<p id=\"end\">END</p>"), std::string::npos);
    EXPECT_EQ(saved.find("Display truncated"), std::string::npos);

    // Resources: the export writes the page's entries.
    developer->sectionButton(2).set_active(true);
    auto* exportButton = findWidgetByName(GTK_WIDGET(developer->gobj()), "developer-export");
    ASSERT_TRUE(exportButton);
    ASSERT_FALSE(developer->model().resources().empty()) << "the missing image is an entry";
    EXPECT_TRUE(gtk_widget_get_sensitive(exportButton));
    g_signal_emit_by_name(exportButton, "clicked");
    ASSERT_EQ(handle->savePanels.size(), 2u);
    EXPECT_EQ(handle->savePanels[1].panel.suggestedName, "127.0.0.1-resources.json");
    handle->savePanels[1].done(folder / "timing.json");
    // Unlike the page, the export is read without a wait, so it has to be on disk by the time
    // done() returns.
    const Json written = Json::parse(readFile(folder / "timing.json"));
    EXPECT_EQ(written["page"], server.url("/big"));
    EXPECT_EQ(written["entries"].size(), developer->model().resources().size());
}

// GTK's animations off for one test.
class WithoutAnimations {
public:
    WithoutAnimations() {
        // These settings are shared by the whole process, so the old value is kept and put back by
        // the destructor. That also covers a test that a failed ASSERT ends early; otherwise later
        // tests would run without animations.
        g_object_get(gtk_settings_get_default(), "gtk-enable-animations", &before_, nullptr);
        g_object_set(gtk_settings_get_default(), "gtk-enable-animations", FALSE, nullptr);
    }
    ~WithoutAnimations() { g_object_set(gtk_settings_get_default(), "gtk-enable-animations", before_, nullptr); }

private:
    gboolean before_ = TRUE;
};

// Page information and the developer panel's Metadata and Links over a page
// with cookies, metadata and links, in both styles. The pictures go to
// $QUARN_SCREENSHOT_DIR when it is set.
TEST_F(RightPanelGui, PageInformationAndTheDeveloperPanelInLightAndDark) {
    serve("/one", kPlain);
    auto tab = openPage(*controller, "/one");
    addCookie(*tab, "session", "www.example.com", "/", true, true);
    addCookie(*tab, "theme", ".example.com");
    addCookie(*tab, "prefs", "www.example.com", "/account");
    std::string links;
    // Five links on the page's own site; with the partner link added below, the Links section has
    // to show six.
    for (const char* name : {"News", "Weather", "Sport", "Culture", "About us"})
        links += std::string("<li><a href='/") + name + "'>" + name + "</a></li>";
    showHTML(*tab,
             "<html lang='en'><head><meta charset='utf-8'><title>Example Domain</title>"
             "<meta name='description' content='An example page for the panels.'>"
             "<meta name='robots' content='index, follow'>"
             "<meta name='viewport' content='width=device-width, initial-scale=1'>"
             "<meta property='og:title' content='Example Domain'>"
             "<link rel='canonical' href='https://www.example.com/'></head>"
             "<body><h1>Example Domain</h1><h2>Sections</h2><ul>" + links +
                 "<li><a href='https://partner.example.org/' rel='nofollow'>Partner</a></li></ul>"
                 "<h2>Contact</h2><p>Write to us.</p></body></html>",
             "https://www.example.com/");

    // Without motion, so the pictures show the settled look rather than a transition under way.
    WithoutAnimations still;
    // Each panel is made once and pictured in both styles.
    ColorSchemeForTest style(ADW_COLOR_SCHEME_FORCE_LIGHT);
    state.rightPanel = RightPanel::pageInfo;
    auto* info = panel<PageInfoPanel>();
    ASSERT_TRUE(info);
    ASSERT_TRUE(runMainLoopUntil([&] { return info->cookieDeleteButtons().size() == 3; }))
        << info->model().cookies().size() << " cookies, " << info->cookieDeleteButtons().size() << " rows";
    saveScreenshot(controller->window(), "right-panel-page-info-light.png");
    style.set(ADW_COLOR_SCHEME_FORCE_DARK);
    saveScreenshot(controller->window(), "right-panel-page-info-dark.png");

    state.rightPanel = RightPanel::developer;
    auto* developer = panel<DeveloperPanel>();
    ASSERT_TRUE(developer);
    ASSERT_TRUE(runMainLoopUntil([&] { return !developer->model().loading() && developer->model().metadata(); }));
    EXPECT_EQ(developer->model().metadata()->title, "Example Domain");
    saveScreenshot(controller->window(), "right-panel-developer-metadata-dark.png");
    developer->sectionButton(1).set_active(true);
    EXPECT_EQ(developer->shownLinks().size(), 6u);
    saveScreenshot(controller->window(), "right-panel-developer-links-dark.png");
    style.set(ADW_COLOR_SCHEME_FORCE_LIGHT);
    saveScreenshot(controller->window(), "right-panel-developer-links-light.png");
    developer->sectionButton(0).set_active(true);
    saveScreenshot(controller->window(), "right-panel-developer-metadata-light.png");
}

// A right-click on a link row shows its menu; its items act on the link that row shows.
TEST_F(RightPanelGui, ALinkRowsMenuOpensTheLinkInABackgroundTabAndCopiesIt) {
    serve("/second", kPlain);
    // The first link is relative and the second absolute. The test works on the second, whose
    // address must come out the same in the clipboard and in the new tab.
    serve("/links", "<html><head><title>Links</title></head><body><a href='/first'>First</a>"
                    "<a href='" + server.url("/second") + "'>Second</a></body></html>");
    auto tab = openPage(*controller, "/links");
    auto* developer = showDeveloperPanel();
    ASSERT_TRUE(developer);
    developer->sectionButton(1).set_active(true);
    ASSERT_EQ(developer->shownLinks().size(), 2u);
    GtkWidget* list = findWidgetByName(GTK_WIDGET(developer->gobj()), "developer-links");
    ASSERT_TRUE(list);
    ASSERT_TRUE(waitForFrame(list));
    // The second row of the list.
    GtkWidget* row = gtk_widget_get_first_child(list);
    while (row && !gtk_widget_get_mapped(row)) row = gtk_widget_get_next_sibling(row);
    // The list can hold child widgets that are not mapped, so the first mapped one counts as the
    // first row and its next sibling as the second.
    ASSERT_TRUE(row);
    row = gtk_widget_get_next_sibling(row);
    ASSERT_TRUE(row);

    auto openMenu = [&]() -> Gtk::Popover* {
        // Button 3 is the secondary mouse button, pressed once. The menu is looked for below the
        // row itself, and only a mapped one counts, since a closed menu stays in the widget tree.
        if (!clickWidget(row, 1, 3)) return nullptr;
        Gtk::Popover* shown = nullptr;
        runMainLoopUntil([&] {
            for (auto* menu : descendants<Gtk::Popover>(*Glib::wrap(row)))
                if (menu->get_mapped()) shown = menu;
            return shown != nullptr;
        });
        return shown;
    };
    auto choose = [](Gtk::Popover& menu, const std::string& title) {
        for (auto* button : descendants<Gtk::Button>(menu))
            if (button->get_label().raw() == title) {
                g_signal_emit_by_name(button->gobj(), "clicked");
                return true;
            }
        return false;
    };

    Gtk::Popover* menu = openMenu();
    ASSERT_TRUE(menu);
    ASSERT_TRUE(choose(*menu, "Copy Address"));
    ASSERT_EQ(handle->copied.size(), 1u);
    EXPECT_EQ(handle->copied[0], server.url("/second"));
    // The menu has to be gone before the next right-click, or openMenu() could find the one still
    // closing and take it for a new one.
    EXPECT_TRUE(runMainLoopUntil([&] { return !menu->get_mapped(); }));

    const size_t before = state.tabs().size();
    Gtk::Popover* again = openMenu();
    ASSERT_EQ(again, menu) << "one menu per row, made once";
    ASSERT_TRUE(choose(*again, "Open in New Tab"));
    ASSERT_EQ(state.tabs().size(), before + 1);
    EXPECT_EQ(state.selectedTab(), tab) << "in the background";
    // The new tab goes to the end of the list while the selection stays on the page with the
    // links.
    EXPECT_EQ(state.tabs().back()->url(), Url::parse(server.url("/second")));
}

// Filters that empty the link list and fill it again, smaller and larger: the
// rows show exactly the matching links in order (rows out of view soon after,
// at once when scrolled to), and a row's menu acts on the link that row shows
// now (rows are kept and moved between list items).
TEST_F(RightPanelGui, TheLinkListFollowsAFilterThatEmptiesAndRefillsIt) {
    constexpr int kLinks = 60;
    // Odd numbers are blue and even ones red, so each colour matches 30 of the 60 links. The
    // addresses contain neither word, so the colour filters match by title alone.
    auto title = [](int i) { return "Item " + std::to_string(i) + (i % 2 ? " blue" : " red"); };
    auto address = [](int i) { return "https://example.org/" + std::to_string(i); };
    std::string anchors;
    for (int i = 0; i < kLinks; ++i) anchors += "<a href='" + address(i) + "'>" + title(i) + "</a>";
    serve("/many", "<html><head><title>Many</title></head><body>" + anchors + "</body></html>");
    openPage(*controller, "/many");
    auto* developer = showDeveloperPanel();
    ASSERT_TRUE(developer);
    developer->sectionButton(1).set_active(true);
    GtkWidget* list = findWidgetByName(GTK_WIDGET(developer->gobj()), "developer-links");
    ASSERT_TRUE(list);
    auto adjustment = gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(list));

    // The title and address of every row the list made (in view or not), or of those in view, top to bottom.
    auto rowTexts = [&](bool onlyInView) {
        std::vector<std::string> rows;
        // An unmapped list counts as showing no rows, which is what the steps with no matches
        // expect.
        if (!gtk_widget_get_mapped(list)) return rows;
        const double top = gtk_adjustment_get_value(adjustment);
        const double bottom = top + gtk_adjustment_get_page_size(adjustment);
        for (GtkWidget* row = gtk_widget_get_first_child(list); row; row = gtk_widget_get_next_sibling(row)) {
            graphene_point_t at;
            if (onlyInView) {
                if (!gtk_widget_get_mapped(row)) continue;
                // The point is in the list's own coordinates, so the scroll offset is already in
                // it and a row is compared with the visible height, bottom - top. With a height of
                // 400, a row at 380 that is 50 high ends at 430 and is left out: only rows wholly
                // in view count.
                if (!gtk_widget_compute_point(row, list, graphene_point_init(&at, 0, 0), &at)) continue;
                if (at.y < 0 || at.y + gtk_widget_get_height(row) > bottom - top) continue;
            }
            auto labels = descendants<Gtk::Label>(*Glib::wrap(row));
            if (labels.size() < 3) continue;  // title, "nofollow", address
            rows.push_back(labels.front()->get_text().raw() + " " + labels.back()->get_text().raw());
        }
        return rows;
    };
    auto matching = [&](const std::function<bool(int)>& keep) {
        std::vector<std::string> rows;
        for (int i = 0; i < kLinks; ++i)
            if (keep(i)) rows.push_back(title(i) + " " + address(i));
        return rows;
    };

    struct Step {
        const char* filter;
        std::vector<std::string> rows;
    };
    // Each step starts from the list the one before left, so the order matters: 30 rows, none, 30,
    // one, none, 60, then 30 again. This covers refilling from empty, growing and shrinking. "item
    // 6 " matches only "Item 6 red"; its closing space would keep out numbers from 60 on if kLinks
    // grew.
    const std::vector<Step> steps = {
        {"blue", matching([](int i) { return i % 2 == 1; })},
        {"zzz", {}},
        {"red", matching([](int i) { return i % 2 == 0; })},
        {"item 6 ", matching([](int i) { return i == 6; })},
        {"nothing", {}},
        {"", matching([](int) { return true; })},
        {"red", matching([](int i) { return i % 2 == 0; })},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.filter);
        developer->model().linkFilter = step.filter;
        EXPECT_EQ(developer->shownLinks().size(), step.rows.size());
        ASSERT_TRUE(waitForFrame(*developer));
        // The result of the wait is dropped on purpose of the next line: comparing once more there
        // prints the rows that differ, where a failed wait would only say false.
        runMainLoopUntil([&] { return rowTexts(false) == step.rows; });
        EXPECT_EQ(rowTexts(false), step.rows);
    }

    // Scrolled to the end right after a change, the rows in view show their links in that frame.
    developer->model().linkFilter = "blue";
    ASSERT_TRUE(waitForFrame(*developer));
    // GTK limits the value to the upper bound less the page size, so asking for the upper bound
    // lands at the very end of the list.
    gtk_adjustment_set_value(adjustment, gtk_adjustment_get_upper(adjustment));
    ASSERT_TRUE(waitForFrame(*developer));
    const std::vector<std::string> blue = matching([](int i) { return i % 2 == 1; });
    const std::vector<std::string> inView = rowTexts(true);
    // Needed for the search below, which would find an empty sequence in any list and so pass
    // without a row in view.
    ASSERT_FALSE(inView.empty());
    EXPECT_EQ(inView.back(), blue.back());
    // The rows in view have to be an unbroken run of the expected list, so a stale, missing or
    // misplaced row among them fails the check.
    EXPECT_TRUE(std::search(blue.begin(), blue.end(), inView.begin(), inView.end()) != blue.end());

    // Back at the top with "red": the second row shows item 2, and its menu copies that link.
    developer->model().linkFilter = "red";
    ASSERT_TRUE(waitForFrame(*developer));
    gtk_adjustment_set_value(adjustment, 0);
    ASSERT_TRUE(runMainLoopUntil([&] {
        const std::vector<std::string> shown = rowTexts(true);
        // The red links are items 0, 2, 4 and so on, which puts item 2 in the second row.
        return shown.size() > 2 && shown[1] == title(2) + " " + address(2);
    })) << ::testing::PrintToString(rowTexts(true)) << " value " << gtk_adjustment_get_value(adjustment);
    GtkWidget* row = gtk_widget_get_first_child(list);
    while (row && !gtk_widget_get_mapped(row)) row = gtk_widget_get_next_sibling(row);
    ASSERT_TRUE(row);
    row = gtk_widget_get_next_sibling(row);
    ASSERT_TRUE(row);
    ASSERT_TRUE(clickWidget(row, 1, 3));
    Gtk::Popover* menu = nullptr;
    ASSERT_TRUE(runMainLoopUntil([&] {
        // By now the list has changed its rows many times. A menu that had kept the link its row
        // was first made with would copy another address than the one shown.
        for (auto* shown : descendants<Gtk::Popover>(*Glib::wrap(row)))
            if (shown->get_mapped()) menu = shown;
        return menu != nullptr;
    }));
    bool chosen = false;
    for (auto* button : descendants<Gtk::Button>(*menu))
        if (button->get_label().raw() == "Copy Address") {
            g_signal_emit_by_name(button->gobj(), "clicked");
            chosen = true;
        }
    ASSERT_TRUE(chosen);
    // The handle is made anew with each fixture, so this one copy is the one from the click above.
    ASSERT_EQ(handle->copied.size(), 1u);
    EXPECT_EQ(handle->copied[0], address(2));
}
