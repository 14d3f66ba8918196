// The caster dialogs photographed offscreen with realistic content.
#include <QComboBox>
#include <QFileInfo>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QTemporaryDir>

#include "caster/CasterDialogs.h"
#include "tests/qt/SampleDialogs.h"

namespace
{

// The constructor fills a CasterConfig with four servers and chooses the first. Each test runs one
// caster dialog over it, checks the layout, and saves a screenshot.
class QtCasterScreens : public QtTest
{
  protected:
    QtCasterScreens()
    {
        auto add = [this](const char* name, const char* address, const char* port, const char* user,
                          const char* password, const char* isDevice, const char* version) {
            // Each call fills the slot at m_ServerCount and then increments it, so the four calls
            // fill slots 0 to 3 in order.
            CasterServer& s = cfg.m_Servers[size_t(cfg.m_ServerCount++)];
            s.m_Name = name;
            s.m_Address = address;
            s.m_Port = port;
            s.m_User = user;
            s.m_Password = password;
            s.m_IsDevice = isDevice;
            s.m_Version = version;
        };
        add("RTK Network Nord", "rtk.nord-geo.example", "2101", "surveyor7", "k8#Lm2q", "0", "2");
        add("IBSS Vermessung", "vermessung-mueller", "2101", "TLV-000481", "ibss-pass", "0", "3");
        // The only entry with "1" as its isDevice text, and it has empty credentials.
        add("Base Station Hill", "10.64.12.5", "5000", "", "", "1", "1");
        add("EUREF-IP", "www.euref-ip.net", "2101", "", "", "0", "1");
        cfg.m_HasCurrent = 1;
        // The CasterSelection test expects the server combo to show this entry 0's name.
        ChooseServer(cfg, 0);
        cfg.m_Auth = "yes";
        cfg.m_Mountpoint = "VRS_RTCM32";
        cfg.m_MountpointAuto = "yes";
    }

    // Saves the shot and checks it is a real picture of the whole window.
    void Shoot(Dialog& dlg, QDialog& window, const std::string& name)
    {
        const std::string path = ScreenshotPath(name);
        // Removing the earlier file makes the checks below read only what this call wrote.
        QFile::remove(QString::fromStdString(path));
        ASSERT_TRUE(SaveScreenshot(dlg, path));
        const QImage shot(QString::fromStdString(path));
        ASSERT_FALSE(shot.isNull());
        // The image is in device pixels: a 300x200 window at ratio 2 must give 600x400.
        EXPECT_EQ(shot.size(), window.size() * window.devicePixelRatio());
        EXPECT_GT(QFileInfo(QString::fromStdString(path)).size(), 2000);
    }

    // The texts a label takes while the dialog runs must fit it as the template text does.
    static void ExpectLabelFits(QDialog& window, int id, const std::vector<const char*>& texts)
    {
        auto* label = ControlOf<QLabel>(window, id);
        // An ASSERT in this helper returns only from the helper, not from the calling test.
        ASSERT_NE(label, nullptr) << id;
        const QFontMetrics fm(label->font());
        // Each text is measured in the label's own font against contentsRect, the width left
        // inside its frame and margins.
        for (const char* t : texts)
            EXPECT_LE(fm.horizontalAdvance(QString::fromUtf8(t)), label->contentsRect().width())
                << "label " << id << " \"" << t << "\" is clipped";
    }

    QTemporaryDir dir;
    CasterConfig cfg;
};

// Controls must not overlap one another, and must lie inside the window.
void ExpectNoOverlap(QDialog& window, const DialogTemplate& tmpl)
{
    // Rectangles are collected first, then compared pairwise.
    std::vector<std::pair<int, QRect>> rects;
    for (const ControlTemplate& c : tmpl.controls) {
        QWidget* w = ControlOf(window, c.id);
        ASSERT_NE(w, nullptr) << c.id;
        QRect r = w->geometry();
        // A drop-down's template height includes its list: only the field counts.
        if (auto* combo = qobject_cast<QComboBox*>(w))
            r.setHeight(std::min(r.height(), combo->sizeHint().height()));
        EXPECT_TRUE(window.rect().contains(r)) << "control " << c.id << " leaves the window";
        rects.emplace_back(c.id, r);
    }
    // Every unordered pair is checked once, n(n-1)/2 checks for n controls; controls that only
    // touch edges share no pixel and pass.
    for (size_t i = 0; i < rects.size(); ++i)
        for (size_t j = i + 1; j < rects.size(); ++j)
            EXPECT_FALSE(rects[i].second.intersects(rects[j].second))
                << "controls " << rects[i].first << " and " << rects[j].first << " overlap";
}

TEST_F(QtCasterScreens, CasterSelection)
{
    cCasterDialog dlg(&cfg, dir.path().toStdString());
    RunWith(Qt(), dlg, [&](QDialog& window) {
        EXPECT_EQ(window.windowTitle(), QStringLiteral("Caster Configuration"));
        ExpectNoOverlap(window, dlg.Template());
        // Besides its template text, the user label may read "Device:" or "IP:" while the dialog
        // runs.
        ExpectLabelFits(window, IDC_CS_USER_LABEL, {"User:", "Device:", "IP:"});
        ExpectLabelFits(window, IDC_CS_PASSWORD_LABEL, {"Password:", "Port:"});
        auto* combo = ControlOf<QComboBox>(window, IDC_CS_SERVER);
        ASSERT_NE(combo, nullptr);
        EXPECT_EQ(combo->currentText(), QStringLiteral("RTK Network Nord"));
        // At least four visible items, so all four configured servers show without scrolling.
        EXPECT_GE(combo->maxVisibleItems(), 4) << "the drop-down list shows too few entries";
        Shoot(dlg, window, "caster-select");
    });
}

TEST_F(QtCasterScreens, CasterList)
{
    cCasterListDialog dlg(&cfg, dir.path().toStdString());
    RunWith(Qt(), dlg, [&](QDialog& window) {
        EXPECT_EQ(window.windowTitle(), QStringLiteral("Caster List"));
        ExpectNoOverlap(window, dlg.Template());
        // The second server, index 1, is selected before the shot.
        dlg.SelectItem(IDC_CL_SERVERS, 1);
        Shoot(dlg, window, "caster-list");
    });
}

TEST_F(QtCasterScreens, CasterEditor)
{
    cCasterEditDialog dlg(&cfg, 1, nullptr); // the IBSS entry: the longest labels
    RunWith(Qt(), dlg, [&](QDialog& window) {
        EXPECT_EQ(window.windowTitle(), QStringLiteral("Configuration"));
        ExpectNoOverlap(window, dlg.Template());
        ExpectLabelFits(window, IDC_CE_ADDRESS_LABEL, {"Server:", "Organization:"});
        ExpectLabelFits(window, IDC_CE_USER_LABEL, {"User:", "Device:"});
        // For this entry the address label shows "Organization:", so the screenshot carries the
        // longer of its two texts.
        EXPECT_EQ(ControlOf<QLabel>(window, IDC_CE_ADDRESS_LABEL)->text(),
                  QStringLiteral("Organization:"));
        Shoot(dlg, window, "caster-edit");
    });
}

} // namespace
