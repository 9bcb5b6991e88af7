#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "cmd/learn/command_outline.hpp"

namespace vesk {
namespace {

TEST(CommandOutline, KeepsWordsAndOptionsAndPutsPlaceholdersForEveryValue) {
  struct Case {
    const char* command;
    std::optional<std::string> outline;
  };
  const Case cases[] = {
      {"cargo test", "cargo test"},
      {"git commit -m 'fix the bug' src/a.py", "git commit -m <text> <path>"},
      {"git push --set-upstream origin main", "git push --set-upstream <arg> <arg>"},
      {"git push origin main", "git push <arg> <arg>"},  // a remote is an argument
      {"git remote add origin https://u:p@h/r.git", "git remote add <arg> <url>"},  // a group of commands
      {"redis-cli auth hunter2", "redis-cli auth <arg>"},
      {"npm run build -- --watch", "npm run build -- --watch"},
      {"rails credentials:edit", "rails credentials:edit"},
      {"aws s3 cp a.txt s3://bucket/a.txt", "aws s3 cp <path> <url>"},
      {"curl -sS -o out.json https://api.example.com/v1/items", "curl -s<arg> -o <path> <url>"},
      {"make -j4 all", "make -j<arg> <arg>"},
      {"sed -i.bak s/a/b/ f.txt", "sed -i<arg> <path> <path>"},
      {"tool --token=hunter2 --verbose", "tool --token=<arg> --verbose"},
      {"DB_PASSWORD=hunter2 ./migrate --dry-run", "DB_PASSWORD=<arg> ./migrate --dry-run"},
      {"redis-cli AUTH hunter2", "redis-cli <arg> <arg>"},
      {"tool unlock letmein", "tool unlock <arg>"},  // a word after a login word is no subcommand
      {"sshpass -p hunter2 ssh deploy@host uptime", "sshpass -p <arg> <arg> <arg> <arg>"},
      {"mysql -uroot -p*** shop", "mysql -u<arg> -p<arg> <arg>"},
      {"echo \"$(cat key)\" | gh auth login --with-token", "echo <text> | gh auth login --with-token"},
      {"cat a.log 2>&1 > out.txt", "cat <path> 2>&1 > <path>"},
      {"ls -la ~/secret-dir", "ls -la <path>"},
      // Letters glued to a short option are a bundle only where vesk knows the program's
      // options; elsewhere they may be a value ("-pHunter2"), and go.
      {"mycli -u root -pHunterGathererX shop", "mycli -u <arg> -p<arg> <arg>"},
      {"mycli -u root -phunter shop", "mycli -u <arg> -p<arg> <arg>"},
      {"tar -xzvf site.tgz", "tar -x<arg> <path>"},
      {"grep -rni todo src", "grep -rni <arg> <arg>"},
      {"find . -name x -maxdepth 2", "find <path> -name <arg> -maxdepth <arg>"},
      // A line end separates commands as ";" does; a here-document's body is no command.
      {"grep -r foo src\nls -z", "grep -r <arg> <arg> ; ls -z"},
      {"make\n\n  make test &", "make ; make test &"},
      {"cat <<EOF | docker login --password-stdin\nhunter2\nEOF\nls", "cat << <path> | docker login --password-stdin ; ls"},
      {"git commit -m 'two\nlines' && git push", "git commit -m <text> && git push"},
      // Options before git's subcommand leave it a subcommand.
      {"git --no-pager log -n 3", "git --no-pager log -n <arg>"},
      {"git -C ../other status --short", "git -C <path> status --short"},
      // A program without subcommands: its first word is an argument.
      {"ls srcc", "ls <arg>"},
      {"grep pattern", "grep <arg>"},
      // A display option's value from its fixed choices (or a typo of one) says how the
      // output looks and stays; any other value goes.
      {"ls -la --colour=auto", "ls -la --colour=auto"},
      {"pytest --tb=shrot -q", "pytest --tb=shrot -q"},
      {"kubectl get pods -o wdie", "kubectl get <arg> -o wdie"},
      {"git log --decorate=full --pretty=onelin", "git log --decorate=full --pretty=onelin"},
      {"git log --format=%H%n", "git log --format=<arg>"},
      {"kubectl get pods -o hunter2x", "kubectl get <arg> -o <arg>"},
      {"tool --tb=short", "tool --tb=<arg>"},
      {"/home/alice/bin/tool --fix", std::nullopt},  // the program is itself a value
      {"'weird tool' x", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(command_outline(c.command), c.outline) << c.command;
}

}  // namespace
}  // namespace vesk
