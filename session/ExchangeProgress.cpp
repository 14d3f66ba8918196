/*
 * Builds the progress window for one modem exchange and runs the exchange through the backend's
 * busy loop, returning once it has finished.
 */
#include "session/ExchangeProgress.h"

#include "ui/Backend.h"

ExchangeProgress::ExchangeProgress(Dialog* owner, const std::string& what) : Dialog(170, owner)
{
    SetText(IDC_PROGRESS_WHAT, what);
}

void RunExchange(Dialog* owner, const std::string& what,
                 const std::function<void(ExchangeProgress&)>& exchange)
{
    ExchangeProgress progress(owner, what);
    CurrentBackend().RunBusy(progress, [&] { exchange(progress); });
}
