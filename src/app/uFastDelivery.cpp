#include "uFastDelivery.h"

#include "ProgressWindow.h"
#include "SimpleTable.h"
#include "StopSignals.h"
#include "uDeliveryWorkers.h"
#include "uMailClaim.h"
#include "uMailJournal.h"
#include "uRateLimit.h"
#include "uRunMode.h"

#include <QApplication>

#include <algorithm>
#include <map>
#include <memory>

namespace {

using std::chrono::milliseconds;

// How often the main thread looks up from waiting for mails: the windows'
// events, a stop signal, Cancel.
constexpr milliseconds kLookUp(50);

class TFastPass
{
public:
    TFastPass(TSimpleTable &queue, const TMailSettings &settings, TMailJournal &journal, int waiting)
        : m_queue(queue), m_journal(journal), m_workers(settings), m_rate(settings.maxPerMinute)
    {
        // A window only where somebody can see it.
        if (!RunOptions.unattended && qobject_cast<QApplication *>(QCoreApplication::instance()))
            m_progress = std::make_unique<TProgressWindow>(waiting);
    }

    void Run()
    {
        try {
            while (StartMore() || !m_inFlight.empty()) {
                if (std::optional<TDeliveryResult> result = m_workers.Finished(NextLook()))
                    Finish(*result);
                LookUp();
            }
        } catch (...) {
            KeepWhatWentOut();
            throw;
        }
    }

private:
    bool Stopping() const { return StopSignal() != 0 || (m_progress && m_progress->Cancelled()); }

    // Hands mails to the sessions while there is room, the rate allows and
    // the queue has them; false once no more will start.
    bool StartMore()
    {
        while (!m_queue.Eof() && !Stopping() && static_cast<int>(m_inFlight.size()) < m_workers.Capacity() &&
               m_rate.Wait() == milliseconds(0)) {
            StartOne();
            m_queue.Next();
        }
        return !m_queue.Eof() && !Stopping();
    }

    void StartOne()
    {
        std::optional<TQueuedMail> mail = ReadQueuedMail(m_queue);
        if (!mail || m_journal.IsPending(mail->id))
            return;
        auto claim = std::make_unique<TMailClaim>(mail->id);
        if (!claim->Held()) {
            ReportTaken(mail->id);
            return;
        }
        m_rate.Started();
        m_inFlight.emplace(mail->id, std::move(claim));
        m_workers.Send(std::move(*mail));
    }

    // A mail's answer: recorded and marked in its claim, or reported.
    void Finish(const TDeliveryResult &result)
    {
        const auto found = m_inFlight.find(result.id);
        if (found == m_inFlight.end())
            return;
        std::unique_ptr<TMailClaim> claim = std::move(found->second);
        m_inFlight.erase(found);
        if (result.sent)
            RecordAndMark({result.id, result.sender, result.recipients}, *claim, m_journal);
        else
            ReportNotSent(result.id, result.error);
        ++m_done;
    }

    milliseconds NextLook() const
    {
        if (m_inFlight.empty())
            return std::min(kLookUp, std::max(milliseconds(1), m_rate.Wait()));
        return kLookUp;
    }

    void LookUp()
    {
        if (m_progress) {
            m_progress->SetDone(m_done);
            QCoreApplication::processEvents();
        }
    }

    // The pass stops on an error: the mails still in flight end in their
    // sessions, and each the server took is recorded in the journal, so that
    // no later run sends it again.
    void KeepWhatWentOut()
    {
        while (!m_inFlight.empty()) {
            const std::optional<TDeliveryResult> result = m_workers.Finished(kLookUp);
            if (!result)
                continue;
            m_inFlight.erase(result->id);
            if (result->sent) {
                try {
                    m_journal.RecordSent({result->id, result->sender, result->recipients});
                } catch (const std::exception &) {
                    // The error already on its way is the one reported.
                }
            }
        }
    }

    TSimpleTable &m_queue;
    TMailJournal &m_journal;
    // The claims of the mails in the sessions, by MM_ID. Made before the
    // sessions and gone after them: no claim ends while its mail is out.
    std::map<int, std::unique_ptr<TMailClaim>> m_inFlight;
    TDeliveryWorkers m_workers;
    TRateLimit m_rate;
    std::unique_ptr<TProgressWindow> m_progress;
    int m_done = 0;
};

} // namespace

void DeliverWaitingMails(TSimpleTable &queue, const TMailSettings &settings, TMailJournal &journal, int waiting)
{
    TFastPass pass(queue, settings, journal, waiting);
    pass.Run();
}
