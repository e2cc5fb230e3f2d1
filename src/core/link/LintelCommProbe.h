#pragma once
// For the link's own tests and its fuzz target only: the two steps inside a
// transaction that they drive on their own. Packet reception is where
// outside bytes are parsed, and the error account has joining rules of its
// own; no caller of the link needs either.

#include "core/link/LintelCommUnit.h"

struct TLintelCommProbe {
    static int ReceivePacket(TLintelComm& link, uint32_t timeoutMs, int& frame, char& type, std::string& data)
    {
        return link.ReceivePacket(timeoutMs, frame, type, data);
    }
    static void AddError(TLintelComm& link, int number, const std::string& detail) { link.AddError(number, detail); }
};
