// Sanity of the dialog templates and their artwork.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/IdleLook.h"

#include "ui/Template.h"

namespace {

// Probes ids 1 to 999 in ascending order, so a template registered outside that range is never
// checked by these tests.
std::vector<const DialogTemplate*> AllTemplates()
{
    std::vector<const DialogTemplate*> out;
    for (int id = 1; id < 1000; ++id)
        if (const DialogTemplate* t = FindDialogTemplate(id))
            out.push_back(t);
    return out;
}

// Linear search by control id; it returns the first match, or null when no control has that id.
const ControlTemplate* FindControl(const DialogTemplate& t, int id)
{
    for (const ControlTemplate& c : t.controls)
        if (c.id == id)
            return &c;
    return nullptr;
}

// Every lookup goes to template 102. A missing control throws, so the test reports an error naming
// the id instead of dereferencing null.
const ControlTemplate& Control(int id)
{
    const ControlTemplate* c = FindControl(*FindDialogTemplate(102), id);
    if (!c)
        throw std::runtime_error("no control " + std::to_string(id) + " in template 102");
    return *c;
}

// A combo box's template height includes its drop-down list; closed, it is one field high.
int ShownHeight(const ControlTemplate& c)
{
    const bool combo = c.kind == ControlKind::ComboList || c.kind == ControlKind::ComboEdit;
    // A combo with a template height of 80 counts as 14, and one of 10 stays 10, so its list does
    // not collide with the controls below the closed field.
    return combo ? std::min(c.h, 14) : c.h;
}

bool Overlap(const ControlTemplate& a, const ControlTemplate& b)
{
    // Rectangles are half-open, so touching edges do not count. For example, a at x 7 with w 25
    // ends at 32, and b starting at x 32 fails 32 < 32, so they do not overlap.
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + ShownHeight(b) &&
           b.y < a.y + ShownHeight(a);
}

// Compares the full template rectangles, including a combo's drop-down height, unlike Overlap.
bool SameRect(const ControlTemplate& a, const ControlTemplate& b)
{
    return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}

std::string ArtPath(int resourceId)
{
    // Builds the path TELV_SOURCE_DIR/res/art/<id>.svg, so the art is read from the source tree
    // rather than from a build output.
    return std::string(TELV_SOURCE_DIR) + "/res/art/" + std::to_string(resourceId) + ".svg";
}

bool ReadFile(const std::string& path, std::string& out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream ss;
    // Reads in binary mode and copies the whole stream, so the text reaches the XML check byte for
    // byte.
    ss << in.rdbuf();
    out = ss.str();
    return true;
}

// A small XML well-formedness check: balanced tags, quoted attributes, known entities only.
// Fills the root element's name and attributes. Returns "" or what is wrong.
std::string CheckXml(const std::string& s, std::string& rootName,
                     std::vector<std::pair<std::string, std::string>>& rootAttrs)
{
    // open is the stack of element names not yet closed. Text is checked between tags, and each
    // tag is parsed from '<' to its '>'.
    std::vector<std::string> open;
    bool rootSeen = false;
    size_t i = 0;
    auto isName = [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == ':' || c == '-' || c == '_' ||
               c == '.';
    };
    // Every '&' must run to a ';' and name amp, lt, gt, quot or apos, or start with '#'. In "a &
    // b" there is no ';', so it fails as an unterminated entity.
    auto checkText = [](const std::string& text) -> std::string {
        for (size_t p = text.find('&'); p != std::string::npos; p = text.find('&', p + 1)) {
            size_t semi = text.find(';', p);
            if (semi == std::string::npos)
                return "unterminated entity";
            std::string ent = text.substr(p + 1, semi - p - 1);
            bool numeric = !ent.empty() && ent[0] == '#';
            if (!numeric && ent != "amp" && ent != "lt" && ent != "gt" && ent != "quot" &&
                ent != "apos")
                return "unknown entity &" + ent + ";";
        }
        return "";
    };
    while (i < s.size()) {
        size_t lt = s.find('<', i);
        std::string text = s.substr(i, lt == std::string::npos ? std::string::npos : lt - i);
        if (std::string e = checkText(text); !e.empty())
            return e;
        // Only whitespace may stand where no element is open, both before the root and after it
        // closes. "<svg/>x" fails here.
        if (open.empty() && text.find_first_not_of(" \t\r\n") != std::string::npos)
            return "text outside the root element";
        if (lt == std::string::npos)
            break;
        // Comments and "<?...?>" declarations are skipped wherever they appear, including before
        // the root.
        if (s.compare(lt, 4, "<!--") == 0) {
            size_t end = s.find("-->", lt + 4);
            if (end == std::string::npos)
                return "unterminated comment";
            i = end + 3;
            continue;
        }
        if (s.compare(lt, 2, "<?") == 0) {
            size_t end = s.find("?>", lt + 2);
            if (end == std::string::npos)
                return "unterminated declaration";
            i = end + 2;
            continue;
        }
        // Any other "<!" form, such as a doctype or a CDATA section, is rejected outright.
        if (s.compare(lt, 2, "<!") == 0)
            return "unexpected markup declaration";
        size_t p = lt + 1;
        bool closing = p < s.size() && s[p] == '/';
        if (closing)
            ++p;
        size_t nameStart = p;
        while (p < s.size() && isName(s[p]))
            ++p;
        std::string name = s.substr(nameStart, p - nameStart);
        if (name.empty())
            return "tag without a name";
        std::vector<std::pair<std::string, std::string>> attrs;
        std::set<std::string> attrNames;
        bool selfClosing = false;
        // Each pass either ends the tag at '>' or "/>", or reads one attribute. The name must be
        // followed directly by '=', with no space before it.
        for (;;) {
            while (p < s.size() && std::isspace(static_cast<unsigned char>(s[p])))
                ++p;
            if (p >= s.size())
                return "unterminated tag <" + name;
            if (s[p] == '>') {
                ++p;
                break;
            }
            // "/>" is accepted only on an opening tag. "</g/>" falls through to the closing-tag
            // error below.
            if (s[p] == '/' && p + 1 < s.size() && s[p + 1] == '>' && !closing) {
                selfClosing = true;
                p += 2;
                break;
            }
            if (closing)
                return "attributes in closing tag </" + name;
            size_t an = p;
            while (p < s.size() && isName(s[p]))
                ++p;
            std::string attr = s.substr(an, p - an);
            if (attr.empty() || p >= s.size() || s[p] != '=')
                return "bad attribute in <" + name;
            ++p;
            if (p >= s.size() || (s[p] != '"' && s[p] != '\''))
                return "unquoted attribute " + attr;
            char q = s[p++];
            // The value runs to the next quote of the same kind, so a single quote may appear
            // inside double quotes.
            size_t end = s.find(q, p);
            if (end == std::string::npos)
                return "unterminated attribute " + attr;
            std::string value = s.substr(p, end - p);
            if (value.find('<') != std::string::npos)
                return "'<' in attribute " + attr;
            if (std::string e = checkText(value); !e.empty())
                return e;
            if (!attrNames.insert(attr).second)
                return "duplicate attribute " + attr;
            attrs.emplace_back(attr, value);
            p = end + 1;
        }
        // A closing tag must match the innermost open element. In "<svg><g><a></g></a></svg>",
        // "</g>" meets "a" and fails.
        if (closing) {
            if (open.empty() || open.back() != name)
                return "mismatched </" + name + ">";
            open.pop_back();
        } else {
            // An element opened while the stack is empty is the root. Only its attributes are
            // kept, and a second root fails even after the first has closed.
            if (open.empty()) {
                if (rootSeen)
                    return "second root element <" + name + ">";
                rootSeen = true;
                rootName = name;
                rootAttrs = attrs;
            }
            if (!selfClosing)
                open.push_back(name);
        }
        i = p;
    }
    // Ending with an element still open fails. An empty input never enters the loop and fails as
    // having no root.
    if (!open.empty())
        return "unclosed <" + open.back() + ">";
    if (!rootSeen)
        return "no root element";
    return "";
}

// error is empty on success, and vbW and vbH are then the viewBox width and height, both above
// zero.
struct SvgInfo {
    std::string error;
    double vbW = 0, vbH = 0;
};

// Fails, in this order, on a missing file, malformed XML, a root other than svg, a namespace other
// than the exact SVG URI, or an unusable viewBox.
SvgInfo LoadSvg(int resourceId)
{
    SvgInfo info;
    std::string text;
    if (!ReadFile(ArtPath(resourceId), text)) {
        info.error = "missing " + ArtPath(resourceId);
        return info;
    }
    std::string root;
    std::vector<std::pair<std::string, std::string>> attrs;
    info.error = CheckXml(text, root, attrs);
    if (!info.error.empty())
        return info;
    if (root != "svg") {
        info.error = "root element is <" + root + ">";
        return info;
    }
    std::string viewBox, xmlns;
    for (const auto& [k, v] : attrs) {
        if (k == "viewBox")
            viewBox = v;
        if (k == "xmlns")
            xmlns = v;
    }
    if (xmlns != "http://www.w3.org/2000/svg") {
        info.error = "no SVG namespace";
        return info;
    }
    // The viewBox is read as four whitespace-separated numbers. "0 0 24 24" gives a width and
    // height of 24, while a missing or short attribute fails the stream.
    std::istringstream vb(viewBox);
    double x = 0, y = 0;
    if (!(vb >> x >> y >> info.vbW >> info.vbH) || info.vbW <= 0 || info.vbH <= 0)
        info.error = "no usable viewBox (\"" + viewBox + "\")";
    return info;
}

TEST(Templates, MainWindowIsRegistered)
{
    const DialogTemplate* t = FindDialogTemplate(102);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->id, 102);
    EXPECT_EQ(t->title, "ZANTOR Telvarion v3.0.3.5");
    EXPECT_EQ(t->iconId, 128);
    EXPECT_TRUE(t->minimizeBox);
    EXPECT_TRUE(t->systemMenu);
}

// Checks each found template for the common size, ids unique within the template and every control
// lying fully inside it.
TEST(Templates, EveryDialogIsTheCommonSizeWithUniqueIdsAndControlsInside)
{
    std::vector<const DialogTemplate*> all = AllTemplates();
    ASSERT_FALSE(all.empty());
    for (const DialogTemplate* t : all) {
        SCOPED_TRACE("template " + std::to_string(t->id));
        // Guards against two registry entries pointing at the same template.
        EXPECT_EQ(FindDialogTemplate(t->id), t) << "registered under another id";
        // The progress window is a strip over its owner, not one of the product's dialogs;
        // the diagnostics window, an addition, needs room for its plot and log; the mountpoint
        // chooser is larger, for its columns, filter and position.
        if (t->id == 166) {
            EXPECT_GE(t->width, 209);
            EXPECT_GE(t->height, 165);
        } else if (t->id != 170 && t->id != 180) {
            EXPECT_EQ(t->width, 209);
            EXPECT_EQ(t->height, 165);
        }
        std::set<int> ids;
        for (const ControlTemplate& c : t->controls) {
            SCOPED_TRACE("control " + std::to_string(c.id));
            EXPECT_TRUE(ids.insert(c.id).second) << "duplicate id";
            EXPECT_GT(c.w, 0);
            EXPECT_GT(c.h, 0);
            EXPECT_GE(c.x, 0);
            EXPECT_GE(c.y, 0);
            // The template height, not the shown height, is used here, so a combo's drop-down list
            // must fit inside the dialog too.
            EXPECT_LE(c.x + c.w, t->width);
            EXPECT_LE(c.y + c.h, t->height);
        }
    }
}

// Every picture or icon control needs art whose shape matches its rectangle, and each distinct
// window icon is loaded once and must be square.
TEST(Templates, EveryPictureAndIconHasWellFormedArtOfItsShape)
{
    std::set<int> windowIcons;
    for (const DialogTemplate* t : AllTemplates()) {
        if (t->iconId != 0)
            windowIcons.insert(t->iconId);
        for (const ControlTemplate& c : t->controls) {
            if (c.kind != ControlKind::Picture && c.kind != ControlKind::Icon)
                continue;
            SCOPED_TRACE("template " + std::to_string(t->id) + " control " + std::to_string(c.id) +
                         " art " + std::to_string(c.resourceId));
            ASSERT_GT(c.resourceId, 0);
            SvgInfo svg = LoadSvg(c.resourceId);
            ASSERT_EQ(svg.error, "");
            // Dialog units are about as wide as they are tall in pixels; art of another
            // shape would be squeezed or letterboxed.
            double ratio = (svg.vbW / svg.vbH) / (double(c.w) / c.h);
            EXPECT_GT(ratio, 0.85);
            EXPECT_LT(ratio, 1.2);
        }
    }
    for (int icon : windowIcons) {
        SCOPED_TRACE("window icon " + std::to_string(icon));
        SvgInfo svg = LoadSvg(icon);
        ASSERT_EQ(svg.error, "");
        // Exact equality is required, since a square viewBox has the same number written twice.
        EXPECT_EQ(svg.vbW, svg.vbH) << "window icons are square";
    }
}

// Only success or failure is compared, not the message, so a case can fail for a different reason
// than its legend and still pass.
TEST(Templates, XmlCheckRejectsBrokenFiles)
{
    struct Case {
        const char* legend;
        const char* text;
        bool good;
    };
    const Case cases[] = {
        {"minimal", "<svg xmlns='a' viewBox='0 0 1 1'/>", true},
        {"declaration, comment and nesting",
         "<?xml version=\"1.0\"?>\n<!-- c --><svg a=\"1\"><g><path d=\"M0 0\"/></g></svg>\n", true},
        {"entity in attribute", "<svg a=\"&amp;&#38;\"/>", true},
        {"unclosed element", "<svg><g></svg>", false},
        {"crossed elements", "<svg><g><a></g></a></svg>", false},
        {"unquoted attribute", "<svg a=1/>", false},
        {"unterminated attribute", "<svg a=\"1/>", false},
        {"duplicate attribute", "<svg a=\"1\" a=\"2\"/>", false},
        {"bare ampersand", "<svg><text>a & b</text></svg>", false},
        {"two roots", "<svg/><svg/>", false},
        {"text after root", "<svg/>x", false},
        {"truncated", "<svg><path d=\"M0 0\"", false},
        {"empty", "", false},
    };
    for (const Case& c : cases) {
        std::string root;
        std::vector<std::pair<std::string, std::string>> attrs;
        EXPECT_EQ(CheckXml(c.text, root, attrs).empty(), c.good) << c.legend;
    }
}

TEST(MainWindowTemplate, BottomRowIconsSitAtTheirPlaces)
{
    struct Slot {
        int id, x, icon;
    };
    // Five columns at x 7, 48, 91, 134 and 177. Several ids share a column because only one of
    // them is shown in any given look.
    const Slot slots[] = {
        {1024, 7, 145},  {1091, 7, 170},   {1025, 48, 144},  {1026, 91, 150},  {1027, 91, 146},
        {1028, 134, 149}, {1029, 177, 147}, {1030, 177, 148}, {1038, 177, 155}, {1034, 48, 151},
        {1036, 91, 152},  {1035, 134, 154}, {1037, 177, 153},
    };
    for (const Slot& s : slots) {
        SCOPED_TRACE("control " + std::to_string(s.id));
        const ControlTemplate& c = Control(s.id);
        EXPECT_EQ(c.kind, ControlKind::Icon);
        EXPECT_EQ(c.resourceId, s.icon);
        EXPECT_EQ(c.x, s.x);
        // The whole row shares one y and one 25 by 15 size, so the slots differ only in x.
        EXPECT_EQ(c.y, 143);
        EXPECT_EQ(c.w, 25);
        EXPECT_EQ(c.h, 15);
    }
}

TEST(MainWindowTemplate, AlternativesShareOnePlace)
{
    const std::vector<std::vector<int>> groups = {
        {1001, 1039},                         // Connect / Disconnect
        {1018, 1019, 1020, 1021, 1022},       // connecting pictures
        {1016, 1017},                         // client / server picture
        {1010, 1011, 1012, 1013, 1014, 1015}, // signal levels
    };
    // Each member is compared with the group's first, so one rectangle serves the whole group.
    for (const auto& g : groups)
        for (int id : g)
            EXPECT_TRUE(SameRect(Control(g[0]), Control(id))) << g[0] << " and " << id;
    // The check box takes the server line's row.
    EXPECT_TRUE(Overlap(Control(1023), Control(1004)));
}

// Strict inequalities keep every status line off the frame's border, not merely within it.
TEST(MainWindowTemplate, StatusLinesLieInsideTheirFrame)
{
    // Control 1003 is the frame that the status lines below must lie inside.
    const ControlTemplate& frame = Control(1003);
    for (int id : {1005, 1006, 1007, 1008, 1023, 1004}) {
        const ControlTemplate& c = Control(id);
        EXPECT_GT(c.x, frame.x) << id;
        EXPECT_GT(c.y, frame.y) << id;
        EXPECT_LT(c.x + c.w, frame.x + frame.w) << id;
        EXPECT_LT(c.y + c.h, frame.y + frame.h) << id;
    }
}

TEST(MainWindowTemplate, NothingShownTogetherOverlaps)
{
    // What each look shows; controls meant to share a place (a grey placeholder under the
    // live icon, the empty server line under the check box) are left out of a look.
    struct Look {
        const char* name;
        std::vector<int> shown;
    };
    const Look looks[] = {
        {"connecting", {1002, 1063, 1039, 1009, 1018, 1033, 1031, 1024, 1038}},
        {"client",
         {1002, 1063, 1039, 1016, 1031, 1005, 1006, 1007, 1008, 1004, 1013, 1032, 1024, 1025,
          1026, 1028, 1029}},
        {"client, caster link on", {1016, 1005, 1006, 1007, 1008, 1004, 1010, 1032, 1030}},
        {"server",
         {1002, 1063, 1039, 1017, 1031, 1005, 1006, 1007, 1008, 1023, 1015, 1032, 1091, 1025,
          1027, 1028}},
        {"connected placeholders", {1017, 1031, 1005, 1023, 1012, 1032, 1024, 1034, 1036, 1035}},
    };
    // The idle look is assembled from the shared lists, which StartsInTheIdleLook also uses, so
    // both tests check the same controls.
    std::vector<int> idle;
    for (const LookControl& c : kIdleShown) idle.push_back(c.id);
    for (const LookControl& c : kIdleEmptyLines) idle.push_back(c.id);
    std::vector<Look> all(std::begin(looks), std::end(looks));
    all.push_back({"idle", idle});
    // Checks every unordered pair within a look once; controls from different looks may share
    // space.
    for (const Look& look : all)
        for (size_t i = 0; i < look.shown.size(); ++i)
            for (size_t j = i + 1; j < look.shown.size(); ++j)
                EXPECT_FALSE(Overlap(Control(look.shown[i]), Control(look.shown[j])))
                    << look.name << ": " << look.shown[i] << " and " << look.shown[j];
    // The frame holds the status lines and nothing else of the connected look.
    const ControlTemplate& frame = Control(1003);
    // The frame is kept out of the looks above because it must overlap its own status lines; these
    // controls must stay clear of it.
    for (int id : {1016, 1017, 1031, 1032, 1010, 1063, 1039, 1024, 1025})
        EXPECT_FALSE(Overlap(frame, Control(id))) << id;
}

TEST(MainWindowTemplate, ClickableStaticsReportClicks)
{
    // These statics must carry kNotify, the style that makes them report clicks.
    for (int id : {1024, 1025, 1026, 1027, 1028, 1029, 1030, 1038, 1091, 1031})
        EXPECT_TRUE(Control(id).styles & kNotify) << id;
}

TEST(MainWindowTemplate, StartsInTheIdleLook)
{
    // The template's initial kHidden bits must already produce the idle look before any code
    // changes visibility.
    for (const LookControl& c : kIdleShown)
        EXPECT_FALSE(Control(c.id).styles & kHidden) << c.what << " should be shown";
    for (const LookControl& c : kIdleEmptyLines)
        EXPECT_FALSE(Control(c.id).styles & kHidden) << c.what << " should be shown";
    for (const LookControl& c : kIdleHidden)
        EXPECT_TRUE(Control(c.id).styles & kHidden) << c.what << " should be hidden";
    // Control 1 carries kDefault in the template.
    EXPECT_TRUE(Control(1).styles & kDefault);
}

} // namespace
