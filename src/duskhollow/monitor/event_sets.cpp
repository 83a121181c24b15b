/*
 * Supplies the fixed data of the Endpoint Security workers: three event-name sets, each a
 * function-local static built on first call and handed out by const reference, and the noise
 * lists, which are built afresh on every call so that each worker owns its copy.
 */
#include "duskhollow/monitor/event_sets.hpp"

namespace duskhollow {

const EventSet& eventTypesMain() {
  // A function-local static is built once, on the first call, and C++ makes that build safe when
  // several threads call at once; every caller gets the same set.
  static const EventSet names = {
      "access",
      "authentication",
      "authorization_judgement",
      "authorization_petition",
      "btm_launch_item_add",
      "btm_launch_item_remove",
      "create",
      "cs_invalidated",
      "deleteextattr",
      "exec",
      "exit",
      "file_provider_update",
      "fork",
      "getextattr",
      "iokit_open",
      "login_login",
      "login_logout",
      "lw_session_login",
      "lw_session_logout",
      "lw_session_unlock",
      "mmap",
      "mount",
      "mprotect",
      "openssh_login",
      "openssh_logout",
      "profile_add",
      "profile_remove",
      "remote_thread_create",
      "remount",
      "rename",
      "screensharing_attach",
      "su",
      "sudo",
      "trace",
      "truncate",
      "xp_malware_detected",
      "xp_malware_remediated",
      "xpc_connect",
  };
  return names;
}

const EventSet& eventTypesExtra() {
  static const EventSet names = {
      "chdir",
      "chroot",
      "clone",
      "close",
      "copyfile",
      "fcntl",
      "file_provider_materialize",
      "fsgetpath",
      "get_task",
      "get_task_inspect",
      "get_task_name",
      "get_task_read",
      "getattrlist",
      "link",
      "listextattr",
      "lookup",
      "lw_session_lock",
      "od_modify_password",
      "open",
      "proc_check",
      "proc_suspend_resume",
      "pty_close",
      "pty_grant",
      "readdir",
      "readlink",
      "screensharing_detach",
      "searchfs",
      "setacl",
      "setattrlist",
      "setegid",
      "seteuid",
      "setextattr",
      "setflags",
      "setgid",
      "setmode",
      "setowner",
      "setregid",
      "setreuid",
      "setuid",
      "signal",
      "stat",
      "uipc_bind",
      "uipc_connect",
      "unlink",
      "unmount",
      "utimes",
      "write",
  };
  return names;
}

const EventSet& eventTypesRare() {
  // The source order has no effect: std::set keeps the names sorted, so "kextload" comes first
  // when the set is read, and a name listed twice is silently kept once.
  static const EventSet names = {
      "dup",
      "exchangedata",
      "od_attribute_set",
      "od_attribute_value_add",
      "od_attribute_value_remove",
      "od_create_group",
      "od_create_user",
      "od_delete_group",
      "od_delete_user",
      "od_disable_user",
      "od_enable_user",
      "od_group_add",
      "od_group_remove",
      "od_group_set",
      "kextload",
      "kextunload",
  };
  return names;
}

NoiseLists makeNoiseLists() {
  // Aggregate initialisation in member order: the first list fills ignoredSigningIDs and the
  // second fills ignoredExecutablePaths. Comparison is exact and case-sensitive, which is why both
  // spellings of the program's name are listed.
  return {
      {
          "com.apple.BiomeAgent",
          "com.apple.proactived",
          "com.apple.xpc.launchd",
          "Duskhollow",
          "duskhollow",
          "com.apple.mds_stores",
          "com.apple.ContextStoreAgent",
          "com.apple.UserEventAgent",
          "com.apple.STMExtension.Applications",
          "com.apple.mdworker_shared",
      },
      {
          "/System/Library/PrivateFrameworks/StorageManagement.framework/PlugIns/"
          "StorageManagementService",
          "/usr/libexec/logd",
          "/usr/sbin/cfprefsd",
          "/System/Library/Frameworks/AppKit.framework/Versions/C/XPCServices/"
          "com.apple.appkit.xpc.openAndSavePanelService.xpc/Contents/MacOS/"
          "com.apple.appkit.xpc.openAndSavePanelService",
      },
  };
}

}  // namespace duskhollow
