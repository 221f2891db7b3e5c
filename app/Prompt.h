// Every message box of the program goes through the current prompt: message boxes titled
// "Vantrel" in the program, scripted answers in tests.
#pragma once

#include <QString>

class QWidget;

class CPrompt {
public:
    enum class Icon { None, Error };
    enum class Buttons { Ok, OkCancel, YesNo };
    enum class Answer { Ok, Cancel, Yes, No };

    virtual ~CPrompt() = default;
    // Shows `text` and waits for the user's answer.
    virtual Answer Ask(QWidget* parent, const QString& text, Icon icon, Buttons buttons) = 0;
};

// Real message boxes, modal to `parent`.
class CMessageBoxPrompt : public CPrompt {
public:
    Answer Ask(QWidget* parent, const QString& text, Icon icon, Buttons buttons) override;
};

// Replaces the current prompt; nullptr brings the message boxes back. The caller keeps it alive
// while it is set.
void SetPrompt(CPrompt* prompt);

// Asks through the current prompt.
CPrompt::Answer Ask(QWidget* parent, const QString& text, CPrompt::Icon icon = CPrompt::Icon::None,
                    CPrompt::Buttons buttons = CPrompt::Buttons::Ok);
