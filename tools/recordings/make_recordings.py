#!/usr/bin/env python3
"""Writes the eslogger stand-in's recordings, one per event set (main.jsonl, extra.jsonl,
rare.jsonl), from the recorded lines of tests/fixtures/events.

They tell one sample's run: /tmp/sample/Sample Runner forks a shell that runs an install script,
which unpacks an agent, clears its quarantine, makes it a launch agent, hides its tracks and adds
a hidden administrator; among it, the system's noisy processes go about their business (Spotlight
workers, preferences, logging, file-system events, notifications, syslogd, launchd) and
duskhollow itself runs. Each recording numbers its lines as one eslogger client would: global
sequence numbers without gaps, per-kind sequence numbers, times and mach times rising together.

Run it after changing the fixtures or the story; the output is committed. Python 3, standard
library only.
"""
import copy
import json
import pathlib

HERE = pathlib.Path(__file__).resolve().parent
FIXTURES = HERE.parents[1] / "tests" / "fixtures" / "events"


def fixture(name, index=0):
    lines = [l for l in (FIXTURES / f"{name}.jsonl").read_text().splitlines() if l.strip()]
    return json.loads(lines[index])


def put(document, pointer, value):
    """Sets the value at a JSON pointer whose parents exist."""
    parts = pointer.strip("/").split("/")
    target = document
    for part in parts[:-1]:
        target = target[int(part)] if isinstance(target, list) else target[part]
    target[parts[-1]] = value


TEMPLATE = fixture("exec")["process"]  # the sample's own process record, with its stat


def process(path, pid, start, signing_id=None, team_id=None, platform=False, ppid=1, uid=501,
            pidversion=None, cdhash=None, session=100017):
    record = copy.deepcopy(TEMPLATE)
    token = {"asid": session, "auid": uid, "egid": 20 if uid else 0, "euid": uid,
             "pid": pid, "pidversion": pidversion or pid * 4 + 17, "rgid": 20 if uid else 0,
             "ruid": uid}
    parent = dict(token, pid=ppid, pidversion=ppid * 4 + 17)
    record.update({
        "audit_token": token,
        "parent_audit_token": parent,
        "responsible_audit_token": parent if ppid != 1 else token,
        "ppid": ppid,
        "original_ppid": ppid,
        "group_id": pid,
        "session_id": session,
        "start_time": start,
        "is_platform_binary": platform,
        "codesigning_flags": 570522385 if platform else (0 if signing_id is None else 570425861),
        "cdhash": cdhash or (f"{pid:040x}" if signing_id else "0" * 40),
    })
    record["executable"] = copy.deepcopy(TEMPLATE["executable"])
    record["executable"]["path"] = path
    record["executable"]["stat"]["st_ino"] = 48000000 + pid
    record["executable"]["stat"]["st_uid"] = 0 if platform else 501
    if signing_id is not None:
        record["signing_id"] = signing_id
    if team_id is not None:
        record["team_id"] = team_id
    return record


SAMPLE_START = "2024-03-01T10:15:22.654321000Z"
CAST = {
    # the sample and what it starts
    "sample": process("/tmp/sample/Sample Runner", 4242, SAMPLE_START, ppid=4240,
                      pidversion=18733),
    "sample child": process("/tmp/sample/Sample Runner", 4246, "2024-03-01T10:15:22.901774000Z",
                            ppid=4242),
    "shell": process("/bin/zsh", 4246, "2024-03-01T10:15:22.901774000Z", "com.apple.zsh",
                     platform=True, ppid=4242),
    "agent": process("/Users/alice/Library/Application Support/Sample/sample-agent", 4251,
                     "2024-03-01T10:15:23.201117000Z", ppid=4246),
    "sudo": process("/usr/bin/sudo", 4258, "2024-03-01T10:15:24.310552000Z", "com.apple.sudo",
                    platform=True, ppid=4246, uid=0),
    "open": process("/usr/bin/open", 4101, "2024-03-01T10:15:21.660902000Z", "com.apple.open",
                    platform=True, ppid=4100, uid=0),
    "xpcproxy": process("/usr/libexec/xpcproxy", 4242, SAMPLE_START, "com.apple.xpc.proxy",
                        platform=True, pidversion=18733),
    "dscl": process("/usr/bin/dscl", 4260, "2024-03-01T10:15:24.402118000Z", "com.apple.dscl",
                    platform=True, ppid=4258, uid=0),
    # system processes the run keeps
    "btm": process("/System/Library/PrivateFrameworks/BackgroundTaskManagement.framework/Versions/"
                   "A/Resources/backgroundtaskmanagementd", 388, "2024-03-01T09:57:12.004118000Z",
                   "com.apple.backgroundtaskmanagementd", platform=True, uid=0, session=0),
    "opendirectoryd": process("/usr/libexec/opendirectoryd", 118, "2024-03-01T09:57:03.411802000Z",
                              "com.apple.opendirectoryd", platform=True, uid=0, session=0),
    # noise: dropped by signing identifier
    "launchd": process("/sbin/launchd", 1, "2024-03-01T09:56:58.000211000Z",
                       "com.apple.xpc.launchd", platform=True, ppid=0, uid=0, session=0),
    "mdworker": process("/System/Library/Frameworks/CoreServices.framework/Versions/A/Frameworks/"
                        "Metadata.framework/Versions/A/Support/mdworker_shared", 4255,
                        "2024-03-01T10:15:23.533901000Z", "com.apple.mdworker_shared",
                        platform=True),
    "mds_stores": process("/System/Library/Frameworks/CoreServices.framework/Versions/A/"
                          "Frameworks/Metadata.framework/Versions/A/Support/mds_stores", 402,
                          "2024-03-01T09:57:20.118230000Z", "com.apple.mds_stores",
                          platform=True, uid=0, session=0),
    "usereventagent": process("/usr/libexec/UserEventAgent", 611, "2024-03-01T09:58:01.220417000Z",
                              "com.apple.UserEventAgent", platform=True),
    "duskhollow": process("/usr/local/bin/duskhollow", 4100, "2024-03-01T10:15:20.107765000Z",
                          "duskhollow", ppid=4090, uid=0),
    # noise: dropped by executable path
    "cfprefsd": process("/usr/sbin/cfprefsd", 351, "2024-03-01T09:57:40.870012000Z",
                        "com.apple.cfprefsd.xpc.daemon", platform=True),
    "logd": process("/usr/libexec/logd", 312, "2024-03-01T09:57:01.520440000Z", "com.apple.logd",
                    platform=True, uid=0, session=0),
    # noise: dropped for some events only
    "fseventsd": process("/System/Library/Frameworks/CoreServices.framework/Versions/A/Frameworks/"
                         "FSEvents.framework/Versions/A/Support/fseventsd", 298,
                         "2024-03-01T09:57:00.930415000Z", "com.apple.fseventsd", platform=True,
                         uid=0, session=0),
    "distnoted": process("/usr/sbin/distnoted", 640, "2024-03-01T09:58:03.004561000Z",
                         "com.apple.distnoted", platform=True),
    "syslogd": process("/usr/sbin/syslogd", 330, "2024-03-01T09:57:01.900112000Z",
                       "com.apple.syslogd", platform=True, uid=0, session=0),
}

AGENT = "/Users/alice/Library/Application Support/Sample/sample-agent"

# (event name, fixture line, acting process, {pointer: value}), in the order of the run.
MAIN = [
    ("exec", 0, "duskhollow", {"/event/exec/target": CAST["open"],
                               "/event/exec/args": ["/usr/bin/open", "/tmp/sample/Sample Runner"]}),
    ("fork", 0, "launchd", {"/event/fork/child": CAST["xpcproxy"]}),
    ("exec", 2, "xpcproxy", {"/event/exec/target": CAST["sample"],
                            "/event/exec/args": ["/tmp/sample/Sample Runner"]}),
    ("mmap", 0, "sample", {}),
    ("mprotect", 0, "sample", {}),
    ("getextattr", 1, "sample", {"/event/getextattr/target/path": "/tmp/sample/Sample Runner"}),
    ("xpc_connect", 0, "sample", {}),
    ("iokit_open", 0, "sample", {}),
    ("access", 0, "sample", {}),
    ("fork", 1, "sample", {"/event/fork/child": CAST["sample child"]}),
    ("exec", 0, "sample child", {"/event/exec/target": CAST["shell"]}),
    ("access", 0, "fseventsd", {"/event/access/target/path": "/tmp/sample/install.sh"}),
    ("create", 0, "shell", {}),
    ("rename", 0, "shell", {}),
    ("deleteextattr", 0, "shell", {"/event/deleteextattr/target/path": AGENT}),
    ("btm_launch_item_add", 0, "btm", {"/event/btm_launch_item_add/instigator": CAST["shell"],
                                       "/event/btm_launch_item_add/app": CAST["agent"],
                                       "/event/btm_launch_item_add/executable_path": AGENT}),
    ("exec", 1, "mdworker", {}),
    ("mmap", 1, "mdworker", {}),
    ("create", 0, "cfprefsd", {"/event/create/destination/existing_file/path":
                               "/Users/alice/Library/Preferences/com.sample.agent.plist"}),
    ("rename", 0, "cfprefsd", {}),
    ("create", 0, "logd", {"/event/create/destination/existing_file/path":
                           "/private/var/db/diagnostics/Persist/0000000000000a41.tracev3"}),
    ("fork", 1, "shell", {"/event/fork/child": CAST["sudo"]}),
    ("sudo", 2, "sudo", {"/event/sudo/command": "/usr/bin/dscl . -create /Users/svc_updater"}),
    ("exec", 2, "sudo", {"/event/exec/target": CAST["dscl"],
                         "/event/exec/args": ["/usr/bin/dscl", ".", "-create", "/Users/svc_updater"]}),
    ("authentication", 0, "sudo", {}),
    ("xpc_connect", 1, "usereventagent", {}),
    ("fork", 1, "shell", {"/event/fork/child": CAST["agent"]}),
    ("exec", 2, "agent", {"/event/exec/target": CAST["agent"], "/event/exec/args": [AGENT]}),
    ("truncate", 0, "agent", {}),
    ("exit", 0, "dscl", {}),
    ("exit", 0, "shell", {}),
    ("exit", 1, "sample", {}),
]

EXTRA = [
    ("open", 0, "sample", {}),
    ("lookup", 0, "sample", {}),
    ("stat", 0, "sample", {}),
    ("readdir", 0, "sample", {}),
    ("readlink", 0, "sample", {}),
    ("proc_check", 0, "sample", {}),
    ("proc_check", 0, "distnoted", {}),
    ("get_task_name", 0, "sample", {}),
    ("lookup", 1, "fseventsd", {}),
    ("stat", 0, "fseventsd", {"/event/stat/target/path": "/tmp/sample/install.sh"}),
    ("open", 0, "fseventsd", {"/event/open/file/path":
                              "/System/Volumes/Data/.fseventsd/000000000a1b2c3d"}),
    ("write", 0, "fseventsd", {"/event/write/target/path":
                               "/System/Volumes/Data/.fseventsd/000000000a1b2c3d"}),
    ("chdir", 0, "shell", {}),
    ("setmode", 0, "shell", {"/event/setmode/target/path": AGENT}),
    ("utimes", 0, "shell", {"/event/utimes/target/path": AGENT}),
    ("setextattr", 0, "shell", {}),
    ("open", 2, "mdworker", {}),
    ("write", 0, "cfprefsd", {"/event/write/target/path":
                              "/Users/alice/Library/Preferences/com.sample.agent.plist"}),
    ("write", 0, "logd", {"/event/write/target/path":
                          "/private/var/db/diagnostics/Persist/0000000000000a41.tracev3"}),
    ("open", 0, "syslogd", {"/event/open/file/path": "/private/var/log/system.log"}),
    ("write", 0, "syslogd", {"/event/write/target/path": "/private/var/log/system.log"}),
    ("write", 0, "syslogd", {"/event/write/target/path": "/private/var/log/install.log"}),
    ("write", 0, "syslogd", {"/event/write/target/path": "/private/var/run/syslog.pid"}),
    ("write", 0, "duskhollow", {"/event/write/target/path":
                                "/tmp/1709288120107_Sample Runner_main_esf.json"}),
    ("setuid", 1, "sudo", {}),
    ("uipc_connect", 0, "agent", {}),
    ("fcntl", 0, "agent", {}),
    ("getattrlist", 1, "agent", {}),
    ("write", 0, "agent", {}),
    ("close", 0, "agent", {}),
    ("signal", 0, "sample", {"/event/signal/target": CAST["agent"], "/event/signal/sig": 1}),
    ("unlink", 0, "shell", {}),
]

RARE = [
    ("dup", 1, "sample", {}),
    ("exchangedata", 0, "mds_stores", {}),
    ("od_create_user", 0, "opendirectoryd", {"/event/od_create_user/instigator": CAST["dscl"]}),
    ("od_attribute_set", 0, "opendirectoryd", {"/event/od_attribute_set/instigator": CAST["dscl"],
                                               "/event/od_attribute_set/record_name":
                                               "svc_updater"}),
    ("od_attribute_value_add", 0, "opendirectoryd",
     {"/event/od_attribute_value_add/instigator": CAST["dscl"],
      "/event/od_attribute_value_add/record_name": "svc_updater"}),
    ("od_group_add", 0, "opendirectoryd", {"/event/od_group_add/instigator": CAST["dscl"],
                                           "/event/od_group_add/member/member_value":
                                           "svc_updater"}),
    ("kextload", 0, "mdworker", {}),
    ("dup", 0, "duskhollow", {}),
    ("exchangedata", 0, "shell", {}),
]

THREADS = {name: 1180000 + 13 * index for index, name in enumerate(CAST)}


def recording(events, first_global, start_ms):
    lines = []
    per_kind = {}
    for index, (name, line, actor, edits) in enumerate(events):
        message = fixture(name, line)
        message["process"] = copy.deepcopy(CAST[actor])
        for pointer, value in edits.items():
            put(message, pointer, copy.deepcopy(value))
        per_kind[name] = per_kind.get(name, 40 + 7 * len(per_kind)) + 1
        elapsed_us = start_ms * 1000 + index * 41357
        seconds, micros = divmod(elapsed_us, 1000000)
        message["global_seq_num"] = first_global + index
        message["seq_num"] = per_kind[name]
        message["time"] = f"2024-03-01T10:15:{22 + seconds:02d}.{micros:06d}417Z"
        message["mach_time"] = 94217000000 + elapsed_us * 24
        message["thread"] = {"thread_id": THREADS[actor]}
        text = json.dumps(message, sort_keys=True, separators=(",", ":"), ensure_ascii=False)
        # eslogger escapes every solidus.
        lines.append(text.replace("/", "\\/"))
    return "\n".join(lines) + "\n"


def main():
    (HERE / "main.jsonl").write_text(recording(MAIN, 1201, 700))
    (HERE / "extra.jsonl").write_text(recording(EXTRA, 3304, 760))
    (HERE / "rare.jsonl").write_text(recording(RARE, 5102, 820))


if __name__ == "__main__":
    main()
