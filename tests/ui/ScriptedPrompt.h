// Answers the program's message boxes from a script and keeps what was asked.
#pragma once

#include "Prompt.h"

#include <deque>
#include <functional>
#include <vector>

struct AskedPrompt {
    QString text;
    CPrompt::Icon icon;
    CPrompt::Buttons buttons;
};

class ScriptedPrompt : public CPrompt {
public:
    ScriptedPrompt();
    ~ScriptedPrompt() override;

    // Queues the answer to the next question; a box with only OK needs none.
    void Then(Answer answer) { answers.push_back(answer); }
    Answer Ask(QWidget* parent, const QString& text, Icon icon, Buttons buttons) override;

    std::vector<AskedPrompt> asked;
    // Runs while a box is up, to look at the windows as the user sees them then.
    std::function<void(const AskedPrompt&)> whileShown;

private:
    std::deque<Answer> answers;
};
