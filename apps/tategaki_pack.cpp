// tategaki-pack: packs a game's data directory into an archive, lists an
// archive and extracts one.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "apps/cli.h"
#include "platform/messages/messages.h"
#include "platform/files/archive.h"
#include "platform/files/archive_key_recovery.h"
#include "platform/files/byte_source.h"
#include "platform/files/cp932.h"
#include "tools/archive_writer.h"
#include "tools/pack_files.h"

namespace {

std::string Usage() {
  return _("Usage: tategaki-pack pack [--format N] [--level N | --store] [--key HEX24] DIR ARCHIVE\n"
           "  or:  tategaki-pack list ARCHIVE\n"
           "  or:  tategaki-pack extract ARCHIVE DIR\n"
           "  or:  tategaki-pack key ARCHIVE\n"
           "Makes, lists and extracts game archives.\n"
           "\n"
           "pack      packs the files under DIR into ARCHIVE (layout version 6 unless\n"
           "          --format 0..6 asks for an older one; --level 1..4 trades\n"
           "          speed for size, 1 fastest, 2 the default, 4 smallest and several\n"
           "          times slower; --store never compresses;\n"
           "          --key scrambles with the 12 key bytes given in 24 hex digits).\n"
           "          A game reads DIR's files from the archive when it is named after\n"
           "          DIR with .dxa appended and stands beside it: data/ -> data.dxa.\n"
           "          Names are stored in Shift-JIS, as Windows keeps them; UTF-8 names\n"
           "          are converted, and a name Shift-JIS cannot write is refused.\n"
           "list      lists the files of ARCHIVE with their sizes.\n"
           "extract   writes the files of ARCHIVE under DIR, with UTF-8 names.\n"
           "key       prints the 12 key bytes of ARCHIVE in hex, read off its own\n"
           "          structure when it was made by another archiver, or says why\n"
           "          none fits.\n"
           "\n"
           "  --help     print this help and exit\n"
           "  --version  print the version and exit\n"
           "\n"
           "Exit status:\n"
           "  0   done\n"
           "  1   the archive cannot be made, read or extracted, or an option has a wrong value\n"
           "  2   a usage error\n");
}

int UsageError(const std::string& problem) {
  tategaki::TellUsageError("tategaki-pack", problem);
  return 2;
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "tategaki-pack: %s\n", message.c_str());
  return 1;
}

int Pack(const std::vector<std::string>& args) {
  tategaki::PackOptions options;
  std::vector<std::string> paths;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--format" && i + 1 < args.size()) {
      const std::string& value = args[++i];
      if (value.size() != 1 || value[0] < '0' || value[0] > '6') {
        return Fail(tategaki::Format(_("--format takes a version from 0 to 6, not %s"), value));
      }
      options.version = static_cast<uint16_t>(value[0] - '0');
    } else if (args[i] == "--key" && i + 1 < args.size()) {
      options.key = tategaki::KeyFromHex(args[++i]);
      if (!options.key) return Fail(tategaki::Format(_("--key takes 24 hexadecimal digits, not %s"), args[i]));
    } else if (args[i] == "--level" && i + 1 < args.size()) {
      const std::string& value = args[++i];
      if (value.size() != 1 || value[0] < '0' + tategaki::kLzFastestLevel || value[0] > '0' + tategaki::kLzSmallestLevel) {
        return Fail(tategaki::Format(_("--level takes a level from 1 (fastest) to 4 (smallest), not %s"), value));
      }
      options.level = value[0] - '0';
    } else if (args[i] == "--store") {
      options.compress = false;
    } else if (args[i].starts_with("--")) {
      return Fail(tategaki::Format(_("unknown option %s"), args[i]));
    } else {
      paths.push_back(args[i]);
    }
  }
  if (paths.size() != 2) return UsageError(_("pack needs DIR and ARCHIVE"));
  try {
    const tategaki::ArchiveNode tree = tategaki::ReadDirectoryTree(paths[0]);
    tategaki::WriteFileAtomically(paths[1], tategaki::BuildArchive(tree, options));
  } catch (const tategaki::PackError& error) {
    return Fail(error.what());
  }
  return 0;
}

int List(const std::string& archivePath) {
  auto archive = tategaki::Archive::Open(tategaki::FileByteSource::Open(archivePath));
  if (!archive) return Fail(tategaki::Format(_("not a readable archive: %s"), archivePath));
  std::printf(_("archive version %u\n"), static_cast<unsigned>(archive->Version()));
  archive->ForEachFile([](const std::string& stored, const tategaki::ArchiveEntry& entry) {
    const std::string path = tategaki::Cp932ToUtf8(stored);
    if (entry.compressed) {
      std::printf("%12llu  %12llu  %s\n", static_cast<unsigned long long>(entry.dataSize),
                  static_cast<unsigned long long>(entry.packedSize), path.c_str());
    } else {
      std::printf("%12llu  %12s  %s\n", static_cast<unsigned long long>(entry.dataSize),
                  "stored", path.c_str());
    }
  });
  return 0;
}

int Key(const std::string& archivePath) {
  auto source = tategaki::FileByteSource::Open(archivePath);
  if (!source) return Fail(tategaki::Format(_("cannot read %s"), archivePath));
  for (const tategaki::ArchiveKey& ours : {tategaki::BuildArchiveKey(), tategaki::FallbackArchiveKey()}) {
    if (tategaki::ArchiveHoldsUnderKey(*source, ours)) {
      std::printf("%s\n", tategaki::KeyToHex(ours).c_str());
      return 0;
    }
  }
  const tategaki::KeyRecovery recovery = tategaki::RecoverArchiveKey(*source);
  if (!recovery.key) return Fail(tategaki::Format(_("no key fits %s: %s"), archivePath, recovery.why));
  std::printf("%s\n", tategaki::KeyToHex(*recovery.key).c_str());
  return 0;
}

int Extract(const std::string& archivePath, const std::string& directory) {
  try {
    const tategaki::ExtractReport report = tategaki::ExtractArchive(archivePath, directory);
    for (const std::string& failure : report.failures) {
      std::fprintf(stderr, "tategaki-pack: %s\n", failure.c_str());
    }
    return report.failures.empty() ? 0 : 1;
  } catch (const tategaki::PackError& error) {
    return Fail(error.what());
  }
}

}  // namespace

int main(int argc, char** argv) {
  tategaki::UseReadersLanguage();
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) {
    tategaki::TellUsageError("tategaki-pack", _("no command given"));
    return 2;
  }
  const std::string command = args.front();
  args.erase(args.begin());
  if (tategaki::AnswerHelpOrVersion(command == "-h" || command == "help" ? "--help" : command, "tategaki-pack",
                                    Usage())) {
    return 0;
  }
  if (command == "pack") return Pack(args);
  if (command == "list" && args.size() == 1) return List(args[0]);
  if (command == "extract" && args.size() == 2) return Extract(args[0], args[1]);
  if (command == "key" && args.size() == 1) return Key(args[0]);
  tategaki::TellUsageError("tategaki-pack",
                           tategaki::Format(_("unknown command or wrong number of arguments: %s"), command));
  return 2;
}
