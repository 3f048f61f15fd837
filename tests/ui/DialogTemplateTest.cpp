#include <gtest/gtest.h>

#include "platform/ui/DialogTemplate.h"

namespace {

using dbu::ui::ControlKind;
using dbu::ui::DialogTemplate;

TEST(DialogTemplate, ParsesStylesAndControlsInOrder) {
    const char* xml =
        R"(<dialog id="7" caption="A &amp; B" cx="100" cy="50" font="MS Shell Dlg" size="9" style="caption modalframe">
        <control kind="static" text="&amp;Name:" x="1" y="2" cx="30" cy="8" style="center noprefix"/>
        <control id="1003" kind="edit" x="40" y="2" cx="50" cy="12" style="password autohscroll border tabstop"/>
        <control id="1" kind="button" text="OK" x="5" y="30" cx="50" cy="14" style="default tabstop"/>
    </dialog>)";
    DialogTemplate tmpl;
    std::string error;
    ASSERT_TRUE(dbu::ui::ParseDialogTemplate(xml, tmpl, error)) << error;
    EXPECT_EQ(tmpl.caption, "A & B");
    EXPECT_EQ(tmpl.pointSize, 9);
    EXPECT_TRUE(tmpl.modalFrame);
    EXPECT_FALSE(tmpl.systemMenu);
    ASSERT_EQ(tmpl.controls.size(), 3u);
    EXPECT_EQ(tmpl.controls[0].id, -1);
    EXPECT_EQ(tmpl.controls[0].text, "&Name:");
    EXPECT_TRUE(tmpl.controls[0].centred && tmpl.controls[0].noPrefix);
    EXPECT_EQ(tmpl.controls[1].kind, ControlKind::Edit);
    EXPECT_TRUE(tmpl.controls[1].password && tmpl.controls[1].tabStop);
    EXPECT_FALSE(tmpl.controls[1].defaultButton);
    EXPECT_TRUE(tmpl.controls[2].defaultButton);
    EXPECT_EQ(tmpl.controls[2].cy, 14);
}

TEST(DialogTemplate, MalformedDataIsRefusedWithAReason) {
    struct Case {
        const char* xml;
        const char* reason;
    };
    const Case cases[] = {
        {"<dialog cx=\"10\"", "well-formed"},
        {"<form cx=\"10\" cy=\"10\"/>", "no dialog element"},
        {"<dialog cx=\"0\" cy=\"10\"/>", "no size"},
        {"<dialog cx=\"10\" cy=\"10\"><control kind=\"slider\" x=\"0\" y=\"0\" cx=\"1\" cy=\"1\"/></dialog>",
         "unknown kind \"slider\""},
        {"<dialog cx=\"10\" cy=\"10\"><control kind=\"edit\" x=\"0\" y=\"0\" cx=\"1\"/></dialog>",
         "no position or size"},
    };
    for (const Case& c : cases) {
        DialogTemplate tmpl;
        tmpl.caption = "untouched";
        std::string error;
        EXPECT_FALSE(dbu::ui::ParseDialogTemplate(c.xml, tmpl, error)) << c.xml;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_EQ(tmpl.caption, "untouched");
    }
}

TEST(DialogTemplate, CompiledInTemplatesLoadAndAMissingOneIsNamed) {
    for (int id : {100, 102, 147, 148}) {
        DialogTemplate tmpl;
        std::string error;
        EXPECT_TRUE(dbu::ui::LoadDialogTemplate(id, tmpl, error)) << id << ": " << error;
        EXPECT_EQ(tmpl.id, id);
    }
    DialogTemplate tmpl;
    std::string error;
    EXPECT_FALSE(dbu::ui::LoadDialogTemplate(999, tmpl, error));
    EXPECT_EQ(error, "the program has no dialog template 999");
}

}  // namespace
