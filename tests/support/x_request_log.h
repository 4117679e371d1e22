// Counts the X requests of a client under test, as the server reads them (the RECORD
// extension): what a backend asks of the server, round trips included, seen from outside it.
// Only Xlib's own file includes Xlib, as in x11embed_support.h.
#pragma once

#include <map>
#include <vector>

namespace xtest {

// Records every request of the clients that connect to $DISPLAY after it is made (the
// program under test), until Stop. ok() is false when the server has no RECORD extension.
class RequestLog {
  public:
    RequestLog();
    ~RequestLog();
    RequestLog(const RequestLog&) = delete;
    RequestLog& operator=(const RequestLog&) = delete;
    bool ok() const { return context_ != 0; }

    // Puts a mark in the recording (a silent bell of a connection of the log's own, which the
    // server reads after everything it has read from the others so far; that connection's
    // requests are not counted) and waits until the recording reaches it; false if it never
    // did. Marks count from 0.
    bool Mark();
    // Requests between two marks with a core major opcode, or with an extension's major and
    // minor opcodes.
    int Between(int firstMark, int secondMark, int major, int minor = -1) const;
    // An extension's major opcode, or -1.
    int ExtensionMajor(const char* name) const;

  private:
    static void Take(char* closure, void* data);
    void Poll();
    void Stop();
    void* control_ = nullptr;  // Display*: makes and ends the recording
    void* data_ = nullptr;     // Display*: the recording comes in on this one
    void* marker_ = nullptr;   // Display*: connected after the recording starts
    unsigned long context_ = 0;
    bool started_ = false, ended_ = false;
    unsigned long markerBase_ = 0;  // the marker's resource base, once seen
    std::map<int, int> counts_;              // major * 256 + minor (core requests: minor 0)
    std::vector<std::map<int, int>> marks_;  // the counts at each mark
};

// Core request opcodes that the tests count.
constexpr int kGetWindowAttributes = 3;
constexpr int kGetGeometry = 14;
constexpr int kGetInputFocus = 43;  // what XSync sends: a round trip
constexpr int kPutImage = 72;
// MIT-SHM's minor opcode of ShmPutImage.
constexpr int kShmPutImage = 3;

}  // namespace xtest
