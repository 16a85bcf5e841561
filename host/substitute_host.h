// The substitute host: our stand-in for the BASIC environment that loads the
// plug-in. It loads the plug-in (from its file, or a REALPluginMain linked
// into this executable), answers the resolver, records the registrations,
// makes reference-counted strings, logs every hold, release and build of a
// method call, and calls methods only through the registered functions.
// There is one host per process, as there is one plug-in instance.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "host/allocation_watch.h"
#include "host/declaration.h"
#include "plugin/host_interface.h"

namespace host {

// How the resolver answers.
struct ResolverRules {
  std::set<std::string> missing;         // names the host does not offer
  std::map<std::string, int> nullFirst;  // answer null this many times, then the address
};

// What REALBuildString gives back.
enum class BuildBehaviour {
  Normal,         // a new string with exactly the bytes given
  ReturnNull,     // null, the empty string
  LengthPlusOne,  // a string one byte longer than asked (a zero byte added)
};

struct Registration {
  void* function;
  void* setter;
  std::string declaration;  // the text exactly as registered
  Declaration parsed;
};

enum class StringEventKind { Lock, Unlock, Build };

struct StringEvent {
  StringEventKind kind;
  HostString* string;   // the argument of a hold or release, or the string built
  const char* address;  // Build: the bytes' address as given
  std::string bytes;    // Build: the bytes given
};

// Everything one method call did at the boundary.
struct CallRecord {
  std::string method;
  std::vector<StringEvent> events;
  std::vector<AllocationEvent> allocations;  // empty when no seam is linked
  std::size_t liveBlocksAfter = 0;           // plug-in blocks still held at return
  std::size_t foreignFrees = 0;              // frees of blocks the plug-in never got
  std::size_t pageCommits = 0;               // page calls that committed memory
  std::vector<std::string> errors;           // misuse seen by the host
};

// Where a new string's text is placed.
enum class Placement {
  Heap,       // an ordinary heap block
  GuardPage,  // the text's last byte is the last readable byte before an unreadable page
};

struct HostState {
  ResolverRules rules;
  BuildBehaviour build = BuildBehaviour::Normal;
  std::vector<std::string> resolverQueries;  // every name asked, in order
  std::vector<std::int32_t> versions;        // every version announced
  std::vector<Registration> registrations;   // in registration order
  std::vector<CallRecord> calls;             // one per method call
  bool callInProgress = false;               // the last record is open: a method runs
};

// The process's host. Tests may change rules and build behaviour at will.
HostState& State();

// The resolver the host hands to REALPluginMain: it logs every name asked and
// answers by the rules.
HostResolver TheResolver();

// Forgets logs, registrations and rules and frees every string; the loaded
// plug-in stays loaded.
void ResetHost();

// Loads the plug-in library file and calls its REALPluginMain with the
// resolver. With freshCopy the file is first copied to a new temporary path,
// so that the load gets a plug-in instance with pristine static data. On
// failure gives false and a message in *error.
bool LoadPluginFile(const std::string& path, bool freshCopy, std::string* error);

// Uses a REALPluginMain linked into this executable and calls it.
void UseLinkedPlugin(PluginMainFunction pluginMain);

// Calls the plug-in's REALPluginMain again with the resolver.
void RunPluginMain();

// Unloads a plug-in loaded from its file; nothing for a linked one.
void UnloadPlugin();

// The registration of the method with this name, or null.
const Registration* FindMethod(std::string_view name);

// Strings. The text is copied into a host buffer with one host byte in
// front; a string's hold count starts at 0.
HostString* NewString(std::string_view bytes, Placement placement = Placement::Heap);
std::string Bytes(const HostString* s);  // "" for null
std::int32_t HoldCount(const HostString* s);
bool IsHostString(const HostString* s);  // made by this host and not yet freed
// Strings whose hold count is not 0.
std::vector<const HostString*> UnbalancedStrings();
// Frees one string (not null) made by NewString or REALBuildString; nothing
// for the reused result below.
void FreeString(HostString* s);

// Streaming results. While on, every string that REALBuildString makes
// outside a logged method call (with BuildBehaviour::Normal) is one record
// kept by the host, valid until the next such build, instead of a new record
// and buffer each. Bytes that lie inside lender's text are not copied: the
// record points at them, so it is valid only while lender's text stays
// where it is. Other bytes are copied into the record's own buffer, which
// only grows. Off at the start and after ResetHost.
void ReuseResults(bool on, const HostString* lender);
bool IsReusedResult(const HostString* s);

// While a sink is set, a streaming build of bytes that lie outside the
// lender's text hands them to the sink at once, and the reused record comes
// back with their length but no text of its own (its address is the
// plug-in's buffer, gone once the method returns; the caller must not read
// it): the caller's output then holds the one copy of a long result. Null
// (the start, and after ResetHost) keeps them in the record again.
using BuiltBytesSink = void (*)(void* context, const char* bytes, std::uint32_t length);
void SendBuiltBytesTo(BuiltBytesSink sink, void* context);

}  // namespace host
