/*
 * Registers itself as the program's prompt for its lifetime, records each message asked and
 * answers from the queued script. With the script empty only an OK box is expected, and any
 * answers left over fail the test when it is destroyed.
 */
#include "ScriptedPrompt.h"

#include <gtest/gtest.h>

ScriptedPrompt::ScriptedPrompt()
{
    SetPrompt(this);
}

ScriptedPrompt::~ScriptedPrompt()
{
    SetPrompt(nullptr);
    EXPECT_TRUE(answers.empty()) << answers.size() << " scripted answers were not asked for";
}

CPrompt::Answer ScriptedPrompt::Ask(QWidget*, const QString& text, Icon icon, Buttons buttons)
{
    asked.push_back({text, icon, buttons});
    if (whileShown)
        whileShown(asked.back());
    if (answers.empty()) {
        EXPECT_EQ(buttons, Buttons::Ok) << "no scripted answer for: " << text.toStdString();
        return buttons == Buttons::YesNo ? Answer::No : buttons == Buttons::OkCancel ? Answer::Cancel : Answer::Ok;
    }
    const Answer answer = answers.front();
    answers.pop_front();
    return answer;
}
