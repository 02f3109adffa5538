// The pass over the queue when the stored settings ask for fast delivery
// (sessions or mailspersession other than 1): the main thread reads the
// waiting rows, claims each mail and hands it to the SMTP sessions beside it
// (TDeliveryWorkers); as each mail's answer comes back it is recorded and
// marked at once, in its own claim, and reported as every mail is. Mails
// start no faster than maxperminute allows. A stop signal, or Cancel in the
// progress window of an interactive run, starts no new mail; the mails in
// flight end and are marked.
#pragma once

class TMailJournal;
class TSimpleTable;
struct TMailSettings;

// Sends the mails of the queue's open result. `waiting` is how many there
// are, for the progress window.
void DeliverWaitingMails(TSimpleTable &queue, const TMailSettings &settings, TMailJournal &journal, int waiting);
