#pragma once
// Whoever watches a link (the line trace; progress next): told of every byte
// the link writes and reads, and of every error line as the link records it.
//
// An observer belongs to one link (TLintelComm::SetObserver), so that links
// to several registers can run on several threads, each watched on its own.
// A link without an observer checks one null pointer and nothing else
// happens. The calls come on the link's thread, in the order of the events.

#include <string>

class TLinkObserver {
public:
    virtual ~TLinkObserver() = default;
    virtual void BytesWritten(const char* bytes, int count) = 0;
    virtual void BytesRead(const char* bytes, int count) = 0;
    // One line as it goes into LastError.
    virtual void ErrorRecorded(const std::string& line) = 0;
    // What the line itself has to say that is no error of the link: a
    // network line's connection and what its server confirmed. Observers
    // that do not care need not listen.
    virtual void LineNote(const std::string& /*text*/) {}
};
