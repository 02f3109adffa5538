/*
 * Carries the status and work notifications of the networking classes and calls
 * MtStackAddComponent and MtStackRemoveComponent around each instance's lifetime. Work is counted
 * per mode with a nesting level, so only the outermost StartWork/FinishWork pair fires OnWorkBegin
 * and OnWorkEnd.
 */
#include "MtComponent.h"

#include "AsciiText.h"
#include "MtStack.h"

TMtComponent::TMtComponent()
{
    MtStackAddComponent();
}

TMtComponent::~TMtComponent()
{
    MtStackRemoveComponent();
}

void TMtComponent::StartWork(TMtWorkMode mode, int64_t size)
{
    WorkCounter &work = m_work[mode];
    // Nested starts only raise the level. Count and size reset only at the outermost start.
    if (work.level++ == 0) {
        work.count = 0;
        work.size = size;
        if (OnWorkBegin)
            OnWorkBegin(*this, mode, size);
    }
}

void TMtComponent::ReportWork(TMtWorkMode mode, int64_t count)
{
    WorkCounter &work = m_work[mode];
    work.count += count;
    if (OnWork)
        OnWork(*this, mode, work.count);
}

void TMtComponent::FinishWork(TMtWorkMode mode)
{
    WorkCounter &work = m_work[mode];
    // An unmatched FinishWork at level 0 is ignored.
    if (work.level > 0 && --work.level == 0 && OnWorkEnd)
        OnWorkEnd(*this, mode);
}

std::string TMtComponent::StatusText(TMtStatus status, const std::string &argument)
{
    switch (status) {
    case hsResolving:
        return FormatText("Resolving hostname %s.", argument.c_str());
    case hsConnecting:
        return FormatText("Connecting to %s.", argument.c_str());
    case hsConnected:
        return "Connected.";
    case hsDisconnecting:
        return "Disconnecting.";
    case hsDisconnected:
        return "Disconnected.";
    case hsStatusText:
    case ftpTransfer:
    case ftpReady:
    case ftpAborted:
        break;
    }
    return argument;
}

void TMtComponent::ReportStatus(TMtStatus status, const std::string &argument)
{
    if (OnStatus)
        OnStatus(*this, status, StatusText(status, argument));
}
