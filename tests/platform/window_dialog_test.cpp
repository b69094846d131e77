#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/window/data_exchange.h"
#include "platform/window/dialog.h"
#include "platform/window/framework.h"
#include "platform/window/headless_backend.h"
#include "platform/window/ui_script.h"
#include "sample_dialog.h"
#include "support/test_support.h"

namespace qv::platform::win {
namespace {

// A file of the examples of docs/window-framework.md, as the build extracts
// them.
std::string exampleFile(const std::string& name) {
    return std::string(QV_DOC_EXAMPLES) + "/" + name;
}

using namespace qv::sample;

// The guide's sample dialog, its fixture and its first test.
#include "sample_dialog_test.inc"

TEST_F(DialogTest, OpeningShowsTheMembersAndOkWithoutChangesKeepsThem) {
    std::vector<ControlState> seen;
    UINT focus = 0;
    script
        .inspect([&](HWND w) {
            seen = allControls(w);
            focus = backend.controlId(GetFocus());
        })
        .click(IDOK);
    EXPECT_EQ(dlg.DoModal(), IDOK);
    ASSERT_EQ(seen.size(), 11u);
    auto byId = [&](int id) {
        for (const ControlState& c : seen)
            if (c.id == id) return c;
        return ControlState{};
    };
    EXPECT_EQ(byId(IDC_CROP).check, BST_CHECKED);
    EXPECT_EQ(byId(IDC_THIN_LINES).check, BST_UNCHECKED);
    EXPECT_EQ(byId(IDC_FIXED_WIDTH).check, BST_CHECKED);
    EXPECT_EQ(byId(IDC_FIXED_WIDTH).text, "Fixed width (mm)");
    EXPECT_EQ(byId(IDC_WIDTH).text, "0.25");
    EXPECT_EQ(byId(IDC_PERCENTAGE).text, "75");
    EXPECT_EQ(byId(IDC_ROTATION).selection, 2);
    EXPECT_EQ(byId(IDC_ROTATION).items, (std::vector<std::string>{"0°", "90°", "180°", "270°"}));
    EXPECT_TRUE(byId(1).enabled && byId(1).visible);
    EXPECT_EQ(seen[0].id, IDC_CROP);  // template order is tab order
    EXPECT_EQ(focus, 1001u);
    EXPECT_EQ(dlg.crop, 1);
    EXPECT_EQ(dlg.fixedWidth, 0.25);
    EXPECT_EQ(dlg.percentage, 75);
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_TRUE(backend.scriptErrors.empty());
    EXPECT_EQ(dlg.m_hWnd, 0u);  // DoModal destroyed the window
}

TEST_F(DialogTest, CancelLeavesTheData) {
    script.click(IDC_CROP).setText(IDC_PERCENTAGE, "5").select(IDC_ROTATION, 0).click(IDCANCEL);
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(dlg.crop, 1);
    EXPECT_EQ(dlg.percentage, 75);
    EXPECT_EQ(dlg.rotation, 2);
}

struct InvalidCase {
    int id;
    const char* text;
    const char* message;
};

class DialogInvalidTest : public DialogTest, public ::testing::WithParamInterface<InvalidCase> {};

TEST_P(DialogInvalidTest, RefusedDataKeepsTheDialogOpenWithTheMessageAndTheFocusOnTheField) {
    const InvalidCase& c = GetParam();
    HWND dialog = 0;
    UINT focus = 0;
    bool open = false;
    script.select(IDC_ROTATION, 0)
        .setText(c.id, c.text)
        .click(IDOK)
        .inspect([&](HWND w) {
            dialog = w;
            open = IsWindowVisible(w);
            focus = backend.controlId(GetFocus());
        })
        .click(IDCANCEL);
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_TRUE(open);
    EXPECT_EQ(focus, UINT(c.id));
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, c.message);
    EXPECT_EQ(ui.messages[0].caption, "Quorvex");
    EXPECT_EQ(ui.messages[0].icon, MessageIcon::Warning);
    EXPECT_EQ(ui.messages[0].owner, dialog);
    EXPECT_EQ(dlg.rotation, 2);  // the exchange stopped at the field
}

INSTANTIATE_TEST_SUITE_P(
    RangeMessages, DialogInvalidTest,
    ::testing::Values(
        InvalidCase{IDC_WIDTH, "30", "Please enter a number between 0 and 25."},
        InvalidCase{IDC_WIDTH, "-0.5", "Please enter a number between 0 and 25."},
        InvalidCase{IDC_WIDTH, "", "Please enter a number."},
        InvalidCase{IDC_WIDTH, "1,5", "Please enter a number."},
        InvalidCase{IDC_PERCENTAGE, "0", "Please enter an integer between 1 and 999."},
        InvalidCase{IDC_PERCENTAGE, "1000", "Please enter an integer between 1 and 999."},
        InvalidCase{IDC_PERCENTAGE, "12x", "Please enter an integer."},
        InvalidCase{IDC_PERCENTAGE, "2.5", "Please enter an integer."}));

TEST_F(DialogTest, ACorrectedValueIsAcceptedAfterARefusal) {
    script.setText(IDC_PERCENTAGE, "0").click(IDOK).setText(IDC_PERCENTAGE, "999").click(IDOK);
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(dlg.percentage, 999);
}

TEST_F(DialogTest, DoubleRangeBoundsAreWrittenLikeTheFieldsValues) {
    CDataExchange dx(&dlg, true);
    EXPECT_THROW(DDV_MinMaxDouble(&dx, 2600, 0, 2500.5), DataExchangeFailed);
    EXPECT_THROW(DDV_MinMaxDouble(&dx, 0.001, 0.01, 0.1), DataExchangeFailed);
    CDataExchange load(&dlg, false);
    DDV_MinMaxDouble(&load, 2600, 0, 2500.5);  // loading checks nothing
    ASSERT_EQ(ui.messages.size(), 2u);
    EXPECT_EQ(ui.messages[0].text, "Please enter a number between 0 and 2500.5.");
    EXPECT_EQ(ui.messages[1].text, "Please enter a number between 0.01 and 0.1.");
    EXPECT_EQ(formatDouble(0.254), "0.254");
    EXPECT_EQ(formatDouble(10.2), "10.2");
}

TEST_F(DialogTest, HandlersRunFromClicksAndAScriptCannotTouchADisabledControl) {
    bool enabledBefore = false, enabledAfter = true;
    script.inspect([&](HWND w) { enabledBefore = controlState(w, IDC_WIDTH).enabled; })
        .click(IDC_THIN_LINES)
        .inspect([&](HWND w) { enabledAfter = controlState(w, IDC_WIDTH).enabled; })
        .setText(IDC_WIDTH, "3")
        .click(IDOK);
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_TRUE(enabledBefore);
    EXPECT_FALSE(enabledAfter);
    EXPECT_EQ(dlg.lines, 0);
    EXPECT_EQ(backend.scriptErrors,
              std::vector<std::string>{"set text of 1014: control 1014 is disabled"});
}

TEST_F(DialogTest, MenuCommandsF1AndEndDialogWithAnId) {
    script.help().chooseMenu(ID_LOAD_OPTIONS);
    EXPECT_EQ(dlg.DoModal(), ID_LOAD_OPTIONS);
    EXPECT_EQ(dlg.helpAsked, 1);
    EXPECT_TRUE(backend.scriptErrors.empty());
}

TEST_F(DialogTest, AScriptThatRunsOutEndsTheDialogWithMinusOne) {
    script.click(IDC_CROP);
    EXPECT_EQ(dlg.DoModal(), -1);
    EXPECT_EQ(backend.scriptErrors, std::vector<std::string>{"script ran out"});
}

class CAsking : public CDialog {
  public:
    CAsking() : CDialog(IDD_SAMPLE_OPTIONS) {}
    void OnLoadOptions() {
        answer = MessageBox("Load?", "Quorvex", MessageIcon::Question, MessageButtons::YesNo);
        file = Framework::current().fileDialogs()->ask(FileDialogRequest{});
    }
    MessageResult answer = MessageResult::Ok;
    std::optional<std::string> file;
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CAsking, CDialog)
ON_COMMAND(ID_LOAD_OPTIONS, &CAsking::OnLoadOptions)
END_MESSAGE_MAP()

TEST_F(DialogTest, AnswersAreQueuedForTheMessageBoxesAndFileDialogsThatFollow) {
    CAsking asking;
    script.answerMessage(MessageResult::No)
        .answerFile("/tmp/a.qw3")
        .chooseMenu(ID_LOAD_OPTIONS)
        .click(IDCANCEL);
    EXPECT_EQ(asking.DoModal(), IDCANCEL);
    EXPECT_EQ(asking.answer, MessageResult::No);
    EXPECT_EQ(asking.file, "/tmp/a.qw3");
}

// ---- data exchange with a control the template lacks ----------------------

// The sample dialog with one more exchange, on loading, on saving or both,
// with a control id that the sample template does not have.
constexpr int IDC_NOT_IN_TEMPLATE = 1099;

class CDisagreeingDialog : public CSampleDialog {
  public:
    CDisagreeingDialog(CWnd* owner, bool onLoad, bool onSave) : onLoad_(onLoad), onSave_(onSave) {
        m_pParentWnd = owner;
    }
    void DoDataExchange(CDataExchange* pDX) override {
        CSampleDialog::DoDataExchange(pDX);
        if (pDX->m_bSaveAndValidate ? onSave_ : onLoad_) DDX_Text(pDX, IDC_NOT_IN_TEMPLATE, extra);
    }
    int extra = 5;

  private:
    bool onLoad_, onSave_;
};

TEST_F(DialogTest, AnExchangeWithAControlTheTemplateLacksIsAFaultTheCallerSees) {
    struct Case {
        const char* when;
        bool onLoad, onSave;
    } cases[] = {{"opening", true, false}, {"OK", false, true}, {"both", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.when);
        CWnd owner;
        ASSERT_TRUE(owner.CreateEx(0, "Owner", "", WS_POPUP, RECT{}, nullptr, 0));
        owner.ShowWindow(SW_SHOW);
        CDisagreeingDialog disagreeing(&owner, c.onLoad, c.onSave);
        HWND seen = 0;
        // Opening fails before the user can do anything; else the user clicks OK.
        if (!c.onLoad) script.inspect([&](HWND w) { seen = w; }).click(IDOK);
        try {
            ADD_FAILURE() << "DoModal returned " << disagreeing.DoModal();
        } catch (const ControlMissing& e) {
            EXPECT_EQ(e.id, IDC_NOT_IN_TEMPLATE);
            EXPECT_STREQ(e.what(),
                         "data exchange with control 1099, which the dialog \"Sample Options\" "
                         "does not have");
        }
        EXPECT_EQ(disagreeing.m_hWnd, 0u);  // the dialog is gone
        if (seen) {
            EXPECT_FALSE(IsWindow(seen));
        }
        EXPECT_TRUE(owner.IsWindowEnabled());
        EXPECT_EQ(disagreeing.extra, 5);
        EXPECT_TRUE(ui.messages.empty());  // not the user's fault: no message box
        EXPECT_TRUE(backend.scriptErrors.empty());
        owner.DestroyWindow();
    }
}

// ---- ids by name in templates ----------------------------------------------

TEST_F(DialogTest, TheTemplateNamesItsIdsAsTheCodeDoes) {
    const DialogTemplate* t = fw.resources().dialog(IDD_SAMPLE_OPTIONS);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->menuId, UINT(IDR_SAMPLE_MENU));
    std::vector<int> ids;
    for (const ControlTemplate& c : t->controls) ids.push_back(c.id);
    EXPECT_EQ(ids, (std::vector<int>{IDC_CROP, IDC_STATIC, IDC_THIN_LINES, IDC_FIXED_WIDTH,
                                     IDC_ADVANCED, IDC_WIDTH, IDC_STATIC, IDC_PERCENTAGE,
                                     IDC_ROTATION, int(IDOK), int(IDCANCEL)}));
    const MenuTemplate* m = fw.resources().menu(IDR_SAMPLE_MENU);
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->children.size(), 2u);
    ASSERT_EQ(m->children[0].children.size(), 3u);
    EXPECT_EQ(m->children[0].children[0].id, UINT(ID_LOAD_OPTIONS));
    EXPECT_EQ(m->children[0].children[2].id, UINT(IDOK));
    ASSERT_EQ(m->children[1].children.size(), 2u);
    EXPECT_EQ(m->children[1].children[0].id, UINT(ID_COPY_LAST));
    EXPECT_EQ(m->children[1].children[1].id, UINT(ID_AUTOMODIFY));
}

TEST(DialogTemplateIds, NamesComeFromTheHeaderAndAnUnknownNameIsRefused) {
    test::TempDir dir;
    auto write = [&](const std::string& name, const std::string& text) {
        std::ofstream(dir / name, std::ios::binary) << text;
    };
    write("ids.h", ("#pragma once\n"
                    "namespace x {\n"
                    "constexpr int IDD_ONE = 7;\n"
                    "  inline constexpr UINT IDC_HEX = 0x40;\n"
                    "constexpr int IDC_AGAIN = 9;\n"
                    "constexpr int IDC_AGAIN = 9;\n"
                    "int notAnId = 3;\n"
                    "}\n"));
    write("twice.h", ("constexpr int IDC_A = 1;\n"
                      "constexpr int IDC_A = 2;\n"));
    struct Case {
        const char* text;
        const char* error;  // "" when it loads
    } cases[] = {
        {"ids \"ids.h\"\ndialog IDD_ONE \"x\" 0 0 10 10\n check IDC_HEX \"\" 0 0 1 1\n"
         " edit IDC_AGAIN \"\" 0 0 1 1\n button IDOK \"\" 0 0 1 1\nend\n",
         ""},
        {"ids \"ids.h\"\ndialog IDD_ONE \"x\" 0 0 10 10\n check IDC_TYPO \"\" 0 0 1 1\nend\n",
         "3: unknown id IDC_TYPO"},
        {"dialog IDD_ONE \"x\" 0 0 10 10\nend\n", "1: unknown id IDD_ONE"},  // no ids line
        {"ids \"ids.h\"\nmenu 3\n popup \"&File\"\n  item ID_GONE \"x\"\n end\nend\n",
         "4: unknown id ID_GONE"},
        {"ids \"ids.h\"\ndialog notAnId \"x\" 0 0 10 10\nend\n", "2: unknown id notAnId"},
        {"ids \"twice.h\"\n", "1: twice.h defines IDC_A twice"},
        {"ids \"none.h\"\n", "1: none.h cannot be read"},
        {"ids none.h\n", "1: expected: ids \"HEADER\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Resources r;
        std::string error;
        const bool loaded = r.loadText(c.text, (dir / "t").string(), error);
        EXPECT_EQ(loaded, *c.error == 0);
        if (loaded) {
            const DialogTemplate* t = r.dialog(7);
            ASSERT_NE(t, nullptr);
            ASSERT_EQ(t->controls.size(), 3u);
            EXPECT_EQ(t->controls[0].id, 0x40);
            EXPECT_EQ(t->controls[1].id, 9);
            EXPECT_EQ(t->controls[2].id, int(IDOK));
        } else {
            EXPECT_EQ(error, (dir / "t").string() + ":" + c.error);
        }
    }
}

}  // namespace
}  // namespace qv::platform::win
