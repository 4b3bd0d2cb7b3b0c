#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace vexa::bench {

// A repository of `tracked` committed files, 25 a folder three folders deep, with changes to 20%
// of that count: 40% of them modified files, 10% deleted files (half of those moved, unstaged,
// to a new name) and 50% new untracked files. File sizes vary from 100 bytes to 4 KiB. Made once
// under the build folder ("bench/repositories") and reused while the generator is unchanged; the
// index is refreshed after the files settled, as in a repository in daily use. Benchmarks only read
// it. Throws std::runtime_error when git fails.
QString generatedRepository(int tracked);

// The environment every benchmark runs git with: no user or system configuration, so the
// machine's settings weigh on neither side.
QProcessEnvironment benchGitEnvironment();
// Puts that environment into this process, for the git runs of the application's own services.
void useBenchGitEnvironment();

// Runs git in the folder with the bench environment; its standard output. Throws on a failing exit.
QByteArray benchGit(const QString& folder, const QStringList& arguments);

}  // namespace vexa::bench
