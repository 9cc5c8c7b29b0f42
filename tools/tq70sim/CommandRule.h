// How the simulated probe answers one command, as a test or a script sets it.
#pragma once

#include "LittleEndian.h"

#include <functional>
#include <optional>

namespace tq70sim {

struct CommandRule
{
    enum class Action {
        Reply,    // the probe's own answer
        Reject,   // a reject frame (0x3002)
        Silence,  // no answer at all
        Oversize, // the probe's answer grown to oversizeBytes (0: the reply capacity + 1)
        Custom,   // a reply carrying payload
        Respond   // a reply carrying what respond makes of the request's payload
    };

    Action action = Action::Reply;
    int retries = 0;               // retry frames (0x3001) before each answer
    std::optional<uint8_t> status; // status byte of the answer
    std::optional<uint16_t> word;  // header word of the answer
    Bytes payload;                 // Custom
    size_t oversizeBytes = 0;      // Oversize
    int uses = -1;                 // answers before the rule is dropped; -1 keeps it
    // Respond: runs on the engine thread under its lock, so it must not call the engine.
    std::function<Bytes(const Bytes& request)> respond;
    // Runs after the answer is made, on the engine thread under its lock (it must not call the engine);
    // tests use it to act while the program waits for the answer.
    std::function<void()> afterAnswer;

    static CommandRule reply() { return {}; }
    static CommandRule reject(uint8_t status = 0)
    {
        CommandRule r;
        r.action = Action::Reject;
        r.status = status;
        return r;
    }
    static CommandRule silence()
    {
        CommandRule r;
        r.action = Action::Silence;
        return r;
    }
    static CommandRule retry(int times)
    {
        CommandRule r;
        r.retries = times;
        return r;
    }
    static CommandRule oversize(size_t bytes = 0)
    {
        CommandRule r;
        r.action = Action::Oversize;
        r.oversizeBytes = bytes;
        return r;
    }
    static CommandRule custom(Bytes payload, uint8_t status = 0)
    {
        CommandRule r;
        r.action = Action::Custom;
        r.payload = std::move(payload);
        r.status = status;
        return r;
    }
    static CommandRule responder(std::function<Bytes(const Bytes& request)> respond, uint8_t status = 0)
    {
        CommandRule r;
        r.action = Action::Respond;
        r.respond = std::move(respond);
        r.status = status;
        return r;
    }
    // The probe's own answer, then afterAnswer.
    static CommandRule replyThen(std::function<void()> afterAnswer)
    {
        CommandRule r;
        r.afterAnswer = std::move(afterAnswer);
        return r;
    }
    static CommandRule withStatus(uint8_t status)
    {
        CommandRule r;
        r.status = status;
        return r;
    }
};

// What 8021 (restart) does after its acknowledgement.
struct RestartBehaviour
{
    bool closeLink = true;
    int delayMs = 100;
};

} // namespace tq70sim
