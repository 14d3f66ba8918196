#pragma once
#include <functional>
#include <string>

#include "ui/Dialog.h"

// Controls of the progress window (template 170).
enum ProgressControl {
    IDC_PROGRESS_WHAT = 1201,
    IDC_PROGRESS_COUNT = 1202,
    IDC_PROGRESS_RATE = 1203,
};

// The small modal window over the owner while an exchange with the modem runs on a helper
// thread, so the windows under it go on painting and answering. The user cannot close it: it
// ends with the exchange, which nothing can cut short mid-stream.
class ExchangeProgress : public Dialog {
public:
    ExchangeProgress(Dialog* owner, const std::string& what);
    void OnOK() override {}
    void OnCancel() override {}
};

// Runs exchange on a helper thread while a progress window saying `what` is up; returns when
// the exchange has returned. Messages for the user belong after it, on the calling thread.
void RunExchange(Dialog* owner, const std::string& what,
                 const std::function<void(ExchangeProgress&)>& exchange);
