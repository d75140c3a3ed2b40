// The simulated modem's event loop, and how its three parts hand each other the call.
#include "modemsim/modem_server.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "modemsim/script_text.h"
#include "modemsim/socket_io.h"

namespace modemsim {

namespace {

// Whether a dial can reach the person on the caller port.
bool BookCallsThePerson(const PhoneBook& book) {
    // One Human outcome anywhere in the book is enough, whatever its place in the list: an entry
    // that is busy on the first attempt and reaches the person on the second already counts.
    for (const PhoneEntry& entry : book.entries)
        for (const Outcome& outcome : entry.outcomes)
            if (outcome.caller == CallerKind::Human) return true;
    return false;
}

}  // namespace

// The members are built in the order the header declares them: port_, modem_, person_, call_.
// call_ takes person_.get(), so person_ must stay declared before it, and config_ must come first
// because the others read it. The callbacks hold this and look their targets up when they run,
// which lets the port, the modem and the call refer to each other in a circle; one that reaches a
// later member must not run until that member is built.
ModemServer::ModemServer(ServerConfig config, EventLog& log)
    : config_(std::move(config)),
      log_(log),
      port_(log, {.data = [this](std::string_view data) { modem_.FromDoor(data, Clock::now()); },
                  .dtr = [this](bool on) { modem_.DtrChanged(on); },
                  .modemState = [this] { return ModemState(); },
                  .closed = [this] { call_.DoorLeft(modem_.inCall()); }}),
      modem_(config_.book, config_.init, log,
             {.toDoor = [this](std::string_view bytes) { port_.SendData(bytes); },
              .toCaller = [this](std::string_view bytes) { ToCaller(bytes); },
              .callUp =
                  [this](const Outcome& outcome) {
                      call_.Begin(outcome, port_.connected(), Clock::now());
                  },
              .callDown = [this] { call_.End(port_.connected()); },
              .linesChanged = [this] { port_.UpdateModemState(); }}),
      person_(config_.callerPort
                  ? std::make_unique<modemsim::CallerPort>(
                        log, config_.callerCharset,
                        CallerPortEvents{
                            .keys = [this](std::string_view keys) { call_.FromPerson(keys); },
                            .left =
                                [this] {
                                    // A person may be connected while a script plays the caller;
                                    // only the one who is the caller ends the call by leaving.
                                    if (call_.humanCaller())
                                        modem_.EndCall("the person on the caller port hung up",
                                                       true);
                                }})
                  : nullptr),
      call_(log, person_.get(), BookCallsThePerson(config_.book),
            {.toDoor = [this](std::string_view bytes) { CallerData(bytes); },
             .hangup = [this](const std::string& why) { modem_.EndCall(why, true); },
             .cutDoor = [this] { port_.Close("cut by the caller script"); },
             .linesChanged = [this] { port_.UpdateModemState(); },
             .waitNotice =
                 [this] {
                     // Built each time it is asked for, since the modem's activity changes and the
                     // port number is not known until Listen has run.
                     return "*** modemsim: " + modem_.Activity() +
                            "; stay connected for the call back (if you leave, connect to "
                            "port " +
                            std::to_string(CallerPort()) + " again) ***\r\n";
                 }}) {}

ModemServer::~ModemServer() {
    for (int fd : {wake_[0], wake_[1], listenFd_, callerListenFd_})
        if (fd >= 0) close(fd);
}

bool ModemServer::Listen(std::string& error) {
    // Both ends are non-blocking: the read end so that the draining loop in Run stops at an empty
    // pipe, the write end so that Stop cannot hang in a signal handler when the pipe is full.
    if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
        error = std::string("pipe: ") + std::strerror(errno);
        return false;
    }
    listenFd_ = ListenOn(config_.port, doorPort_, error);
    if (listenFd_ < 0) return false;
    if (config_.callerPort) {
        callerListenFd_ = ListenOn(*config_.callerPort, callerPortNumber_, error);
        if (callerListenFd_ < 0) return false;
    }
    // Started last, so no call is up when a port could not be opened.
    if (config_.startCall) modem_.StartCall(*config_.startCall, false);
    return true;
}

void ModemServer::Stop() {
    const char byte = 'x';
    // write may be called from a signal handler, where a lock or the log may not. The result can
    // be ignored: if the pipe is full, the bytes already in it wake Run just as well.
    if (wake_[1] >= 0) (void)!write(wake_[1], &byte, 1);
}

// The earliest of the modem's, the call's and the person's deadlines; empty when none is waiting,
// and then poll sleeps until a descriptor is ready.
std::optional<Clock::time_point> ModemServer::NextDeadline() const {
    std::optional<Clock::time_point> next;
    for (const auto& d :
         {modem_.Deadline(), call_.Deadline(), person_ ? person_->Deadline() : std::nullopt})
        if (d && (!next || *d < *next)) next = d;
    return next;
}

int ModemServer::Run() {
    std::vector<pollfd> fds;
    while (!stop_) {
        const int doorFd = port_.fd();
        const int personFd = person_ ? person_->fd() : -1;
        const bool personWrite = person_ && person_->WantsWrite();
        fds.clear();
        // The first five entries are found again by position below, so their order is fixed and
        // the call's own descriptors must be added after them. A descriptor of -1 is skipped by
        // poll and reports nothing, so an absent door, person or caller port still holds its
        // place.
        fds.push_back({wake_[0], POLLIN, 0});
        fds.push_back({listenFd_, POLLIN, 0});
        fds.push_back({callerListenFd_, POLLIN, 0});
        fds.push_back({doorFd, short(POLLIN | (port_.WantsWrite() ? POLLOUT : 0)), 0});
        fds.push_back({personFd, short(POLLIN | (personWrite ? POLLOUT : 0)), 0});
        call_.AddPollFds(fds);

        int timeout = -1;
        if (const auto deadline = NextDeadline()) {
            // Rounded up, or a deadline 0.4 ms away would become a timeout of 0 and the loop would
            // spin until it passed.
            const auto ms = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
            // A deadline already past gives 0. A distant one is reached in steps: 90 s is a sleep
            // of 60 s, then one of 30 s.
            timeout = int(std::clamp<int64_t>(ms.count(), 0, 60000));
        }
        // After an interrupted poll the pass goes on: every revents is still 0 from the setup
        // above, so only the timed work is done.
        if (poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) {
            Log(std::string("poll: ") + std::strerror(errno));
            break;
        }

        if (fds[0].revents) {
            char buffer[64];
            while (read(wake_[0], buffer, sizeof buffer) > 0) {
            }
            stop_ = true;
            break;
        }
        // The connections first: a door that has just gone must be seen gone before the next
        // one is taken, or a door started right after another would be turned away.
        port_.OnReady(doorFd, fds[3].revents);
        if (person_) person_->OnReady(personFd, fds[4].revents);
        if (fds[1].revents) AcceptDoor();
        if (fds[2].revents) AcceptPerson();
        call_.OnPoll(fds, Clock::now());
        // Timed work runs on every pass, not just after a timeout, so steady traffic cannot hold a
        // deadline back.
        modem_.OnTime(Clock::now());
        call_.OnTime(Clock::now());
        if (person_) person_->OnTime(Clock::now());
        port_.UpdateModemState();
        // Without doorEverConnected_, once would end the loop while it still waits for the first
        // door.
        if (config_.once && doorEverConnected_ && !port_.connected()) break;
    }
    // A person still connected is told, so that his program ends as well.
    if (person_) person_->CloseNow("\r\n*** modemsim: the modem has stopped ***\r\n");
    return call_.scriptFailed() ? 1 : 0;
}

// A refused descriptor is closed by port_.Accept itself, so returning here leaks nothing.
void ModemServer::AcceptDoor() {
    const int fd = AcceptConnection(listenFd_);
    if (fd < 0 || !port_.Accept(fd)) return;
    doorEverConnected_ = true;
    modem_.DoorConnected();
    call_.DoorConnected(Clock::now());
}

void ModemServer::AcceptPerson() {
    const int fd = AcceptConnection(callerListenFd_);
    // person_ is set here: the caller's listening port is opened under the same condition that
    // creates person_.
    if (fd >= 0 && person_->Accept(fd)) call_.PersonConnected();
}

void ModemServer::ToCaller(std::string_view bytes) {
    if (config_.trace) Log("data door> " + Printable(bytes));
    call_.FromDoor(bytes, Clock::now());
}

void ModemServer::CallerData(std::string_view bytes) {
    // Data from the caller outside a call is dropped before it is traced, or it would mix with the
    // modem's command replies.
    if (!modem_.inCall()) return;
    if (config_.trace) Log("data caller> " + Printable(bytes));
    port_.SendData(bytes);
}

uint8_t ModemServer::ModemState() const {
    // DSR is on as long as the modem runs; DCD comes from the modem and CTS from the call.
    uint8_t state = telnet::kStateDsr;
    if (modem_.carrier()) state |= telnet::kStateDcd;
    if (call_.cts()) state |= telnet::kStateCts;
    return state;
}

}  // namespace modemsim
