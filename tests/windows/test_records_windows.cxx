// The memory manager, the CW message window and the channel table window,
// built by the real builders, driven through FLTK's event dispatch under X,
// with the radio's side of the line a real pseudo-terminal.
#include "browser_clicks.h"
#include "core/program_fixture.h"
#include "FreqControl.h"
#include "combo.h"
#include "flslider2.h"
#include "tavik_comm.h"
#include "tavik_main.h"
#include "tavik_status.h"
#include "tavik_ui.h"
#include "ui_Table_Messages.h"
#include "ui_memory.h"
#include "ui_messages.h"

#include <FL/Fl.H>
#include <FL/Fl_Browser.H>
#include <FL/Fl_Check_Browser.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Output.H>

#include "file_bytes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// What the radio's "uTU" replies would have stored.
void store_channel(int index, int mode, int frequency)
{
    // Writes straight into the global tables that Message_Table_CB lists from. SetUp zeroes
    // entries 0 to 39, so any entry not stored here lists as mode 0 and frequency 0, shown as
    // "0:USB-00000000".
    Memory_Table_Entry_Mode[index] = mode;
    Memory_Table_Entry_Frequency[index] = frequency;
}

// Keeps the handlers' nested Fl::wait short.
void tick(void *) { Fl::repeat_timeout(0.02, tick); }

// FLTK numbers browser lines from 1, so the loop runs from 1 to size(). This lets a whole list be
// compared in one assertion.
std::vector<std::string> lines_of(Fl_Browser *b)
{
    std::vector<std::string> out;
    for (int i = 1; i <= b->size(); ++i)
        out.emplace_back(b->text(i));
    return out;
}

// Fl_Check_Browser counts its items with nitems(), not size(), so it needs its own overload.
std::vector<std::string> lines_of(Fl_Check_Browser *b)
{
    std::vector<std::string> out;
    for (int i = 1; i <= b->nitems(); ++i)
        out.emplace_back(b->text(i));
    return out;
}

// Returns the 1-based numbers of the checked items; an empty vector means nothing is checked.
std::vector<int> checked_of(Fl_Check_Browser *b)
{
    std::vector<int> out;
    for (int i = 1; i <= b->nitems(); ++i)
        if (b->checked(i))
            out.push_back(i);
    return out;
}

// Each test starts with the main window shown at a fixed place, the mode selector on "USB", CW
// speed 20, and no message or channel marked. All 40 channel entries are cleared and the
// pseudo-terminal is drained.
class RecordsWindows : public ProgramTest {
protected:
    // The home directory where the handlers read and write memory.txt and messages.txt.
    std::string dir;

    void SetUp() override
    {
        ProgramTest::SetUp();
        dir = home_;
        // A fixed position lets the messages test check where the message window opens relative to
        // this one.
        mainwin->position(100, 80);
        show_now(mainwin);
        // TearDown removes this repeating timer before the base fixture tears down, so it does not
        // outlive the test.
        Fl::add_timeout(0.02, tick);
        // Index 0 is "USB" in the selector; index 2 is " CW", 3 "CWR" and 6 "CWP".
        Mode_Choice->index(0);
        // The send timeouts expected in MessageSendKeysOnlyInCwModesAndOnlyWholeCommands are the
        // ones for this speed.
        CW_Slider->value(20);
        // -1 means no message line is marked, as MessagesOpenFromTheFileWithNothingChecked expects
        // after opening.
        Current_Checked_Entry = -1;
        Current_Checked_Msg = 0;
        Selected_Msg = 0;
        for (int i = 0; i < 40; ++i) {
            Memory_Table_Entry_Mode[i] = 0;
            Memory_Table_Entry_Frequency[i] = 0;
        }
        // Discards whatever the program sent while starting, so a test's first sent() holds only
        // its own commands.
        radio.take();
    }
    void TearDown() override
    {
        Fl::remove_timeout(tick);
        ProgramTest::TearDown();
    }
    // Takes and clears what the radio side has received, so each check covers only the commands
    // since the previous call.
    std::string sent() { return radio.take(); }

    void open_memory()
    {
        show_now(memorywin);
        // Sets the toggle as the operator's press would; a double click that closes the window is
        // expected to set it back to 0.
        btn_memory->value(1);
    }
    void open_messages(const std::string &file)
    {
        // The file must exist before CW_Messages_CB runs, because the list is filled from it when
        // the window opens.
        spit(dir + "/messages.txt", file);
        // The same callback closes the window on a second call, as the open test checks.
        CW_Messages_CB();
        show_now(CW_Message_Manager);
    }
    void open_channels()
    {
        show_now(Memory_Channels_Window);
        // Fills the channel list from the tables for table 0 and sends "uMT0;" to the radio.
        Message_Table_CB();
    }
};

// ---- frequency memories -------------------------------------------------------

TEST_F(RecordsWindows, MemoryFileLoadsPicksAddsDeletesAndSavesWhole)
{
    // A 400-character tag checks that a long line survives loading and saving unchanged.
    const std::string longtag(400, 't');
    // The CRLF ending is dropped, the blank line is skipped, and a line without tabs is kept as it
    // stands.
    spit(dir + "/memory.txt",
         "7040000\tUSB\tnew entry\r\n\n14060000\tCW\t" + longtag + "\nnot a memory\n");
    load_memory();
    open_memory();
    ASSERT_EQ(lines_of(FreqSelect),
              (std::vector<std::string>{"7040000\tUSB\tnew entry", "14060000\tCW\t" + longtag,
                                        "not a memory"}));

    // Pick with VFO A current tunes VFO A and sets the mode.
    progstatus.vfoa = 3500000;
    // Index 3 is "CWR"; the pick must replace it with the line's "USB", which is index 0.
    Mode_Choice->index(3);
    FreqSelect->select(1);
    // The pick callback reads the event state: left button and zero clicks make a single click.
    Fl::e_keysym = FL_Button + 1;
    Fl::e_clicks = 0;
    btnPickFreq->do_callback();
    EXPECT_EQ(sent(), "uLA    7040000;uSA;uMD0;");
    EXPECT_EQ(progstatus.vfoa, 7040000);
    EXPECT_EQ(A_Frequency_Display->value(), 7040000);
    EXPECT_EQ(Mode_Choice->index(), 0);

    // Add with VFO B current and " CW" stores the name without its blank.
    progstatus.Current_VFO = 1;
    progstatus.vfob = 14060000;
    Mode_Choice->index(2);
    btnAddFreq->do_callback();
    btnAddFreq->do_callback();
    EXPECT_EQ(FreqSelect->text(4), std::string("14060000\tCW\tnew entry"));
    EXPECT_EQ(FreqSelect->text(5), std::string("14060000\tCW\tnew entry"));
    // After an add, focus moves to the tag field so the new entry can be named.
    EXPECT_EQ(Fl::focus(), inAlphaTag);

    FreqSelect->select(1);
    btnDelFreq->do_callback();
    // The save writes the whole list with LF endings, without the deleted first line.
    save_memory();
    EXPECT_EQ(slurp(dir + "/memory.txt"), "14060000\tCW\t" + longtag +
                                              "\nnot a memory\n14060000\tCW\tnew entry\n"
                                              "14060000\tCW\tnew entry\n");
    // Add, delete and save send nothing to the radio.
    EXPECT_EQ(sent(), "");
}

TEST_F(RecordsWindows, MemoryPickSetsWhatTheLineHolds)
{
    // A frequency of 0, a negative one, one above 30000000 or a non-number skips the VFO commands
    // but still sets the mode. "CWP" or no mode field sends no mode command and leaves the
    // selector alone. An empty mode field between tabs selects USB.
    struct {
        const char *line;
        const char *wire;
        int mode_after;  // the selector starts at 1 ("LSB")
    } cases[] = {
        {"7040000\tCWR\tx", "uLA    7040000;uSA;uMD3;", 3},
        {"7040000\t\tx", "uLA    7040000;uSA;uMD0;", 0},
        {"7040000\tCWP\tx", "uLA    7040000;uSA;", 1},
        {"7040000", "uLA    7040000;uSA;", 1},
        {"99999999999\tUSB\tx", "uMD0;", 0},   // no VFO change, mode still set
        // Frequencies the display cannot hold are left alone likewise.
        {"0\tUSB\tx", "uMD0;", 0},
        {"-7040000\tCW\tx", "uMD2;", 2},
        {"30000001\tSWU\tx", "uMD4;", 4},
        {"30000000\tCWR\tx", "uLA   30000000;uSA;uMD3;", 3},  // its upper limit
        {"net only\tSWL\tx", "uMD5;", 5},
    };
    open_memory();
    for (auto &c : cases) {
        FreqSelect->clear();
        FreqSelect->add(c.line);
        FreqSelect->select(1);
        // Resetting to index 1 before each case tells a pick that leaves the mode alone apart from
        // one that sets it.
        Mode_Choice->index(1);
        btnPickFreq->do_callback();
        EXPECT_EQ(sent(), c.wire) << c.line;
        EXPECT_EQ(Mode_Choice->index(), c.mode_after) << c.line;
    }
}

TEST_F(RecordsWindows, MemoryAddInCwpStoresCwpAndPickLeavesTheModeAlone)
{
    open_memory();
    // Index 6 is "CWP".
    Mode_Choice->index(6);
    btnAddFreq->do_callback();
    ASSERT_EQ(FreqSelect->size(), 1);
    EXPECT_EQ(std::string(FreqSelect->text(1)), "7040000\tCWP\tnew entry");
    FreqSelect->select(1);
    btnPickFreq->do_callback();
    // As in the case table, a CWP line tunes VFO A but sends no mode command.
    EXPECT_EQ(sent(), "uLA    7040000;uSA;");
    EXPECT_EQ(Mode_Choice->index(), 6);
}

TEST_F(RecordsWindows, MemoryTagIsShownOnClickAndEditedWithEnter)
{
    // The tag's leading and trailing blanks are trimmed when it is shown.
    FreqSelect->add("7040000\tCW\t  DX net ");
    FreqSelect->add("3500000");
    open_memory();

    click_line(FreqSelect, 1);
    EXPECT_EQ(std::string(inAlphaTag->value()), "DX net");
    click_line(FreqSelect, 2);  // no TAB: the input keeps its text
    EXPECT_EQ(std::string(inAlphaTag->value()), "DX net");
    EXPECT_EQ(sent(), "");      // a left click tunes nothing

    // In a typed tag, a tab becomes a comma and a newline becomes a comma and a space. Outer
    // blanks are trimmed, and an all-blank tag leaves the tag field empty.
    struct { const char *typed, *line; } edits[] = {
        {"  net\tcontrol  ", "7040000\tCW\tnet,control"},
        {"first\nsecond", "7040000\tCW\tfirst, second"},
        {"   ", "7040000\tCW\t"},
    };
    FreqSelect->select(1);
    for (auto &e : edits) {
        inAlphaTag->value(e.typed);
        press_enter(inAlphaTag);
        EXPECT_EQ(std::string(FreqSelect->text(1)), e.line) << e.typed;
    }
    // A line without a tab has no tag field, so Enter leaves it unchanged.
    FreqSelect->select(2);
    inAlphaTag->value("tag");
    press_enter(inAlphaTag);
    EXPECT_EQ(std::string(FreqSelect->text(2)), "3500000");
}

TEST_F(RecordsWindows, MemoryRightClickPicksAndDoubleClickPicksAndCloses)
{
    FreqSelect->add("7040000\tLSB\tx");
    FreqSelect->add("14060000\tUSB\ty");
    open_memory();
    click_line(FreqSelect, 2, 3);
    EXPECT_EQ(sent(), "uLA   14060000;uSA;uMD0;");
    EXPECT_TRUE(memorywin->shown());

    click_line(FreqSelect, 1, 1, 1);
    EXPECT_EQ(sent(), "uLA    7040000;uSA;uMD1;");
    EXPECT_FALSE(memorywin->visible());
    EXPECT_EQ(btn_memory->value(), 0);

    // With no line selected a double click only closes.
    open_memory();
    FreqSelect->deselect();
    // Sets the event state by hand because a real double click would select a line.
    Fl::e_keysym = FL_Button + 1;
    Fl::e_clicks = 1;
    FreqSelect->do_callback();
    EXPECT_EQ(sent(), "");
    EXPECT_FALSE(memorywin->visible());
}

// ---- CW messages ------------------------------------------------------------

TEST_F(RecordsWindows, MessagesOpenFromTheFileWithNothingChecked)
{
    // As with memories, the CRLF is dropped and the blank line is skipped.
    open_messages("CQ CQ DE K1ABC\r\n\nTEST\n");
    EXPECT_EQ(lines_of(Message_Check_Browser), (std::vector<std::string>{"CQ CQ DE K1ABC", "TEST"}));
    EXPECT_TRUE(checked_of(Message_Check_Browser).empty());
    EXPECT_EQ(Current_Checked_Entry, -1);
    EXPECT_EQ(CW_Messages->value(), 1);
    // The window opens 40 pixels below the main window, at the same x.
    EXPECT_EQ(CW_Message_Manager->x(), mainwin->x());
    EXPECT_EQ(CW_Message_Manager->y(), mainwin->y() + mainwin->h() + 40);
    CW_Messages_CB();
    EXPECT_FALSE(CW_Message_Manager->visible());
    EXPECT_EQ(CW_Messages->value(), 0);
}

TEST_F(RecordsWindows, MessagesAddSaveAndDeleteRewriteTheFile)
{
    open_messages("ONE\nTWO\nTHREE\n");
    const std::string file = dir + "/messages.txt";

    // Add upper-cases the text and joins its lines with a single space. It shows the result in the
    // field and appends it to the file.
    Message_Text->value("cq test\r\nde me");
    Message_Add_Entry->do_callback();
    EXPECT_EQ(std::string(Message_Text->value()), "CQ TEST DE ME");
    EXPECT_EQ(slurp(file), "ONE\nTWO\nTHREE\nCQ TEST DE ME\n");

    // Save replaces the checked, selected line in place, as typed.
    click_line(Message_Check_Browser, 2);
    ASSERT_EQ(checked_of(Message_Check_Browser), std::vector<int>{2});
    EXPECT_EQ(std::string(Message_Text->value()), "TWO");
    Message_Text->value("two, edited");
    // Save writes the text as typed, without upper-casing. It then clears every mark but keeps the
    // line selected.
    Message_Save_Entry->do_callback();
    EXPECT_EQ(slurp(file), "ONE\ntwo, edited\nTHREE\nCQ TEST DE ME\n");
    EXPECT_TRUE(checked_of(Message_Check_Browser).empty());
    EXPECT_EQ(Message_Check_Browser->value(), 2);

    // Nothing checked, or two lines checked: Save does nothing.
    Message_Text->value("X");
    Message_Save_Entry->do_callback();
    Message_Check_Browser->checked(1, 1);
    Message_Check_Browser->checked(3, 1);
    Message_Save_Entry->do_callback();
    EXPECT_EQ(slurp(file), "ONE\ntwo, edited\nTHREE\nCQ TEST DE ME\n");

    // Delete removes every checked line, here 1 and 3, rewrites the file and empties the editor.
    Message_Delete_Entry->do_callback();
    EXPECT_EQ(slurp(file), "two, edited\nCQ TEST DE ME\n");
    EXPECT_EQ(std::string(Message_Text->value()), "");
}

TEST_F(RecordsWindows, MessageClicksSelectDeselectAndRightClickSends)
{
    open_messages("CQ TEST\nQRZ\n");
    // A right click sends only in a CW mode; index 2 is " CW".
    Mode_Choice->index(2);

    click_line(Message_Check_Browser, 1);
    EXPECT_EQ(Current_Checked_Entry, 1);
    EXPECT_EQ(checked_of(Message_Check_Browser), std::vector<int>{1});
    EXPECT_EQ(std::string(Message_Text->value()), "CQ TEST");
    // Clicking the checked line again unchecks it, clears the editor and sets
    // Current_Checked_Entry back to -1.
    click_line(Message_Check_Browser, 1);
    EXPECT_EQ(Current_Checked_Entry, -1);
    EXPECT_TRUE(checked_of(Message_Check_Browser).empty());
    EXPECT_EQ(std::string(Message_Text->value()), "");
    EXPECT_EQ(sent(), "");

    click_line(Message_Check_Browser, 2, 3);
    EXPECT_EQ(sent(), "uSMQRZ;");
    EXPECT_TRUE(uSM_Transmitting);
    EXPECT_EQ(Current_Checked_Entry, 2);
    EXPECT_EQ(std::string(Message_Text->value()), "QRZ");

    // While transmitting a click only puts the current line's mark back.
    click_line(Message_Check_Browser, 1);
    EXPECT_EQ(checked_of(Message_Check_Browser), std::vector<int>{2});
    // While transmitting, the editor is hidden and the banner takes its place.
    EXPECT_FALSE(Message_Text->visible());
    EXPECT_TRUE(uSM_Transmitting_Banner->visible());
    EXPECT_EQ(sent(), "");
}

TEST_F(RecordsWindows, MessageSendKeysOnlyInCwModesAndOnlyWholeCommands)
{
    open_messages("");
    // This length is refused in the last case.
    static const std::string too_long(124, 'e');
    // Fields: mode index, typed text, expected bytes on the wire, and expected
    // Waiting_for_Transmit_Complete. Only " CW", "CWR" and "CWP" send. A semicolon, newline, tab,
    // control character or DEL refuses the whole text. At 20 WPM "CQ TEST" waits 12, "AB" 7 and
    // "E" 6.
    struct {
        int mode;
        const char *typed;
        const char *wire;
        int timeout;
    } cases[] = {
        {2, "cq test", "uSMCQ TEST;", 12},
        {3, "ab", "uSMAB;", 7},
        {6, "e", "uSME;", 6},
        {0, "cq", "", 0},  // USB
        {4, "cq", "", 0},  // SWU
        {2, "cq;uXS", "", 0},
        {2, "cq\ntest", "", 0},
        {2, "cq \x01 test", "", 0},
        {2, "cq\x7f", "", 0},
        {2, "cq\ttest", "", 0},
        {2, too_long.c_str(), "", 0},
    };
    for (auto &c : cases) {
        // Each case starts idle, so a refusal cannot be blamed on a send from an earlier case.
        uSM_Transmitting = false;
        Waiting_for_Transmit_Complete = 0;
        uSM_Transmitting_Banner->hide();
        Mode_Choice->index(c.mode);
        Message_Text->value(c.typed);
        press_enter(Message_Text);
        EXPECT_EQ(sent(), c.wire) << c.typed;
        // The flag and the banner are set exactly when bytes were sent.
        EXPECT_EQ(uSM_Transmitting, *c.wire != 0) << c.typed;
        EXPECT_EQ(uSM_Transmitting_Banner->visible() != 0, *c.wire != 0) << c.typed;
        EXPECT_EQ(Waiting_for_Transmit_Complete, c.timeout) << c.typed;
    }

    // A second send while transmitting is refused.
    Mode_Choice->index(2);
    Message_Text->value("e");
    Message_Send_Msg->do_callback();
    EXPECT_EQ(sent(), "uSME;");
    Message_Text->value("again");
    Message_Send_Msg->do_callback();
    EXPECT_EQ(sent(), "");
    // The wait of 6 from the first send is left as it was by the refused one.
    EXPECT_EQ(Waiting_for_Transmit_Complete, 6);

    // No speed known (a "uKS" reply without digits): the wait stays positive.
    uSM_Transmitting = false;
    // At speed 0 "AB" waits 25, against 7 at 20 WPM.
    CW_Slider->value(0);
    Message_Text->value("ab");
    Message_Send_Msg->do_callback();
    EXPECT_EQ(sent(), "uSMAB;");
    EXPECT_EQ(Waiting_for_Transmit_Complete, 25);
}

// ---- memory channels --------------------------------------------------------

TEST_F(RecordsWindows, ChannelTablesListAndChooseTheTable)
{
    // Entry 17 falls in table 1, with a mode that has no name and a 9-digit frequency.
    store_channel(3, 3, 7040000);
    store_channel(17, 8, 123456789);
    open_channels();
    EXPECT_EQ(sent(), "uMT0;");
    // A table lists 10 entries; frequencies are zero-padded to 8 digits.
    ASSERT_EQ(Message_Channel_Browser->nitems(), 10);
    EXPECT_EQ(std::string(Message_Channel_Browser->text(1)), "0:USB-00000000");
    EXPECT_EQ(std::string(Message_Channel_Browser->text(4)), "3:CWR-07040000");

    Message_Table->value(1);
    Message_Table->do_callback();
    EXPECT_EQ(sent(), "uMT1;");
    EXPECT_EQ(std::string(Message_Channel_Browser->text(8)), "7:?\?\?-123456789");
}

TEST_F(RecordsWindows, ChannelClicksSendTheChannel)
{
    store_channel(3, 3, 7040000);
    store_channel(5, 7, 123456789);
    open_channels();
    // Drops the "uMT0;" sent on opening.
    sent();

    click_line(Message_Channel_Browser, 4);
    EXPECT_EQ(sent(), "uTD033" "07040000;");
    EXPECT_EQ(Message_Mode->value(), 3);
    EXPECT_STREQ(Message_Mode->text(), "CWr");
    EXPECT_EQ(std::string(Message_Frequency->value()), "07040000");
    EXPECT_EQ(Mode_Choice->index(), 3);
    EXPECT_EQ(checked_of(Message_Channel_Browser), std::vector<int>{4});

    // A right click on the same line sends "uTL" with the same fields.
    click_line(Message_Channel_Browser, 4, 3);
    EXPECT_EQ(sent(), "uTL033" "07040000;");
    // Clicking the checked line again unchecks it, sends nothing and sets Current_Checked_Msg to
    // -1.
    click_line(Message_Channel_Browser, 4);
    EXPECT_EQ(sent(), "");
    EXPECT_TRUE(checked_of(Message_Channel_Browser).empty());
    EXPECT_EQ(Current_Checked_Msg, -1);

    // A mode we have no name for goes back unchanged; a long frequency whole.
    click_line(Message_Channel_Browser, 6);
    EXPECT_EQ(sent(), "uTD057123456789;");
    EXPECT_EQ(std::string(Message_Frequency->value()), "123456789");
}

TEST_F(RecordsWindows, ChannelEditsStoreSendAndRewriteTheLine)
{
    open_channels();
    sent();
    click_line(Message_Channel_Browser, 4);
    sent();

    struct {
        const char *typed;
        int mode;
        const char *wire;
        const char *line;
        int stored;
    } edits[] = {
        {"7040000", 3, "uTD033" "07040000;", "3:CWR-07040000", 7040000},
        {"123456789", 1, "uTD031123456789;", "3:LSB-123456789", 123456789},
        {"7040000;uXS", 0, "", "3:LSB-123456789", 123456789},
        {"", 0, "", "3:LSB-123456789", 123456789},
        {"99999999999", 0, "", "3:LSB-123456789", 123456789},
    };
    for (auto &e : edits) {
        Message_Channel_Browser->checked(4, 1);
        Message_Mode->value(e.mode);
        Message_Frequency->value(e.typed);
        press_enter(Message_Frequency);
        EXPECT_EQ(sent(), e.wire) << e.typed;
        EXPECT_EQ(std::string(Message_Channel_Browser->text(4)), e.line) << e.typed;
        EXPECT_EQ(Memory_Table_Entry_Frequency[3], e.stored) << e.typed;
    }
    // Only accepted edits store their mode; the last accepted one used mode 1.
    EXPECT_EQ(Memory_Table_Entry_Mode[3], 1);

    // A later click reads the edited line back.
    click_line(Message_Channel_Browser, 1);
    click_line(Message_Channel_Browser, 4);
    EXPECT_EQ(Message_Mode->value(), 1);
    sent();

    // Nothing checked: the edit is stored and sent, the line stays.
    click_line(Message_Channel_Browser, 4);
    Message_Mode->value(5);
    Message_Frequency->value("1");
    press_enter(Message_Frequency);
    // Frequency 1 is sent zero-padded to 8 digits.
    EXPECT_EQ(sent(), "uTD035" "00000001;");
    EXPECT_EQ(std::string(Message_Channel_Browser->text(4)), "3:LSB-123456789");
    EXPECT_EQ(Memory_Table_Entry_Mode[3], 5);
}

TEST_F(RecordsWindows, ChannelCallbacksWithoutASelectedLineDoNothing)
{
    open_channels();
    sent();
    Message_Channel_Browser->deselect();
    // With no line selected, the list callback and Enter in the frequency field send nothing, and
    // entry 0 stays untouched.
    Message_Channel_Browser->do_callback();
    Message_Frequency->value("7040000");
    press_enter(Message_Frequency);
    EXPECT_EQ(sent(), "");
    EXPECT_EQ(Memory_Table_Entry_Frequency[0], 0);

    open_messages("ONE\n");
    Message_Check_Browser->deselect();
    Message_Text->value("kept");
    // The message list callback also does nothing without a selected line, so the editor keeps its
    // text.
    Message_Check_Browser->do_callback();
    EXPECT_EQ(std::string(Message_Text->value()), "kept");
}

} // namespace
