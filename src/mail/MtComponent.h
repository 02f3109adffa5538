// The base of every networking class. Each living component keeps the
// process's shared socket stack alive (see MtStack.h); it also carries the
// status and work notifications.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

enum TMtStatus {
    hsResolving,
    hsConnecting,
    hsConnected,
    hsDisconnecting,
    hsDisconnected,
    hsStatusText,
    ftpTransfer,
    ftpReady,
    ftpAborted
};

enum TMtWorkMode { wmRead, wmWrite };

class TMtComponent;

using TMtStatusEvent = std::function<void(TMtComponent &sender, TMtStatus status, const std::string &text)>;
using TMtWorkEvent = std::function<void(TMtComponent &sender, TMtWorkMode mode, int64_t count)>;
using TMtWorkEndEvent = std::function<void(TMtComponent &sender, TMtWorkMode mode)>;

class TMtComponent
{
public:
    TMtComponent();
    virtual ~TMtComponent();
    TMtComponent(const TMtComponent &) = delete;
    TMtComponent &operator=(const TMtComponent &) = delete;

    TMtStatusEvent OnStatus;
    TMtWorkEvent OnWork;      // count: bytes of the current work so far
    TMtWorkEvent OnWorkBegin; // count: the announced size, 0 when unknown
    TMtWorkEndEvent OnWorkEnd;

    virtual void StartWork(TMtWorkMode mode, int64_t size = 0);
    virtual void ReportWork(TMtWorkMode mode, int64_t count);
    virtual void FinishWork(TMtWorkMode mode);

    // The status text for a status: the fixed text, with the argument put in
    // where the text has a place for it.
    static std::string StatusText(TMtStatus status, const std::string &argument = std::string());
    void ReportStatus(TMtStatus status, const std::string &argument = std::string());

private:
    struct WorkCounter {
        int level = 0;
        int64_t count = 0;
        int64_t size = 0;
    };
    WorkCounter m_work[2];
};
