/*
 * Tests terminal keyboard input. A decoder turns raw bytes, as a terminal sends them, into key
 * objects with characters and modifier flags. A reader on a file descriptor passes decoded keys to
 * a callback and reports end of input. At a real terminal, the reader turns Ctrl-C into an
 * interrupt callback that runs after the terminal mode is restored and without waiting on the main
 * queue.
 */
#include "platform/UIKit/TerminalKeyboard.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <chrono>
#include <future>

#include "platform/UIKit/TerminalKeyDecoder.h"
#include "tests/support/MainLoop.h"

using namespace platform;

TEST(TerminalKeyboardTest, DecodesKeyStrokesAsAKeyboardSendsThem) {
  struct Case {
    const char* bytes;
    std::vector<std::string> characters;
    int64_t firstModifiers;
  };
  // Capitals carry Shift and control bytes carry Control. CRLF and a lone LF both become one
  // carriage return, and escape sequences map to the named arrow and page keys. An unknown
  // sequence is dropped without swallowing the key after it, and an incomplete one yields nothing.
  for (const Case& c : std::initializer_list<Case>{
           {"a", {"a"}, 0},
           {"A", {"A"}, UIKeyModifierShift},
           {"\x03", {"\x03"}, UIKeyModifierControl},
           {"\r\n", {"\r"}, 0},
           {"\n", {"\r"}, 0},
           {" \t", {" ", "\t"}, 0},
           {"\x1b", {UIKeyInputEscape}, 0},
           {"\x1b[A\x1b[B\x1b[C\x1b[D", {UIKeyInputUpArrow, UIKeyInputDownArrow, UIKeyInputRightArrow, UIKeyInputLeftArrow}, 0},
           {"\x1bOD", {UIKeyInputLeftArrow}, 0},
           {"\x1b[5~\x1b[6~", {UIKeyInputPageUp, UIKeyInputPageDown}, 0},
           {"\x1b[15~x", {"x"}, 0},
           {"\x1b[", {}, 0},
       }) {
    auto keys = TerminalKeyDecoder::decode(c.bytes);
    std::vector<std::string> characters;
    for (const auto& key : keys) characters.push_back(key->characters());
    EXPECT_EQ(characters, c.characters) << testing::PrintToString(std::string(c.bytes));
    if (!keys.empty()) {
      EXPECT_EQ(keys[0]->modifierFlags(), c.firstModifiers);
    }
  }
  auto shifted = TerminalKeyDecoder::decode("Q");
  EXPECT_EQ(shifted[0]->charactersIgnoringModifiers(), "q");
  EXPECT_EQ(shifted[0]->keyCode(), static_cast<UIKeyboardHIDUsage>(0x14));
}

TEST(TerminalKeyboardTest, ReadsKeysFromAPipeUntilItCloses) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  std::vector<std::string> keys;
  bool ended = false;
  {
    // Closing the write end makes the reader see end of input and call the ended callback. The
    // pump serves the callbacks on the main loop.
    TerminalKeyboard keyboard(ends[0], [&](const UIKeyPtr& key) { keys.push_back(key->characters()); },
                              [&] { ended = true; });
    EXPECT_FALSE(keyboard.isTerminal());
    ASSERT_EQ(write(ends[1], "hi\x1b[A", 5), 5);
    close(ends[1]);
    ASSERT_TRUE(test_support::pumpUntil([&] { return ended; }));
  }
  close(ends[0]);
  EXPECT_EQ(keys, (std::vector<std::string>{"h", "i", UIKeyInputUpArrow}));
}

TEST(TerminalKeyboardTest, StopsReadingWhenDestroyedWhileInputStaysOpen) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  { TerminalKeyboard keyboard(ends[0], nullptr); }
  close(ends[0]);
  close(ends[1]);
}

TEST(TerminalKeyboardTest, ControlCAtATerminalRestoresItsModeAndInterruptsWithoutTheMainQueue) {
  int controlling = -1, terminal = -1;
  ASSERT_EQ(openpty(&controlling, &terminal, nullptr, nullptr, nullptr), 0);
  std::promise<bool> interrupted;  // whether the terminal was back in its own mode by then
  std::vector<std::string> keys;
  {
    TerminalKeyboard keyboard(
        terminal, [&](const UIKeyPtr& key) { keys.push_back(key->characters()); }, nullptr,
        [&] {
          termios mode{};
          // ICANON or ISIG being set again means the terminal had left raw input mode before the
          // interrupt callback ran.
          interrupted.set_value(tcgetattr(terminal, &mode) == 0 && (mode.c_lflag & (ICANON | ISIG)) != 0);
        });
    ASSERT_TRUE(keyboard.isTerminal());
    ASSERT_EQ(write(controlling, "\x03", 1), 1);
    // The main queue is not served meanwhile: the interrupt does not wait for it.
    auto restored = interrupted.get_future();
    ASSERT_EQ(restored.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_TRUE(restored.get());
  }
  test_support::pumpPending();
  // Ctrl-C at a terminal goes only to the interrupt callback, so the key callback stays empty even
  // after pending work is served.
  EXPECT_EQ(keys, std::vector<std::string>{}) << "Ctrl-C is no key press then";
  close(terminal);
  close(controlling);
}
