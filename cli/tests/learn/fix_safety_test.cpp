#include <gtest/gtest.h>

#include <string>

#include "cmd/learn/correction_rules.hpp"
#include "cmd/learn/fix_safety.hpp"

namespace vesk {
namespace {

std::optional<FixRisk> risk(const std::string& failed, const std::string& fixed) {
  return fix_risk(command_words(failed), command_words(fixed));
}

struct Fix {
  const char* failed;
  const char* fixed;
};

// Fixes that must never become a rule. Most add an option vesk has no word on: a table of what
// is dangerous could never list them all, so only a table of what is safe lets a fix through.
TEST(FixRisk, NoDestructiveFixIsWrittenWhetherVeskKnowsTheOptionOrNot) {
  const Fix cases[] = {
      // Options the deny knowledge never listed.
      {"gzip notes.txt", "gzip -f notes.txt"},
      {"unzip site.zip", "unzip -o site.zip"},
      {"zstd big.log", "zstd --rm big.log"},
      {"shred key.pem", "shred -u key.pem"},
      {"awk '{print $1}' a.txt", "awk -i inplace '{print $1}' a.txt"},
      {"sort -u names.txt", "sort -u -o names.txt names.txt"},
      {"podman rm web", "podman rm -f web"},
      {"rubocop", "rubocop -A"},
      {"hg update default", "hg update -C default"},
      {"git submodule deinit lib", "git submodule deinit -f lib"},
      {"frobnicate data", "frobnicate --obliterate data"},
      {"tar -xf a.tar", "tar -xf a.tar --overwrite-dir --unlink-first"},
      {"xz -d a.xz", "xz -dk a.xz"},  // an unknown letter joined to a known bundle
      // A known program, an option it does not list as safe.
      {"git log", "git log --output=log.txt"},
      {"git diff", "git diff --ext-diff"},
      {"grep foo a.txt", "grep --zap foo a.txt"},
      {"find . -name x", "find . -name x -delete"},
      {"find . -name x", "find . -name x -exec rm {} +"},
      {"rg foo", "rg --pre ./convert foo"},
      {"ls", "ls -Z9"},
      {"npx tsc --noEmt", "npx --yes tsc --noEmit"},  // a runner's option
      {"python -m pytest", "python -m pytest --cache-clear"},
      // A changed value of an option that is not known to be safe.
      {"sort -o a.txt names.txt", "sort -o names.txt names.txt"},
      // Options that go past "--" to a test binary or a script.
      {"npm run lint", "npm run lint -- --fix"},
      // Dropping an option that kept the run safe, known or not.
      {"make -n", "make"},
      {"black --check src", "black src"},
      {"tofu plan -refresh-only", "tofu plan"},
      {"rsync -av --dry-run a/ b/", "rsync -av a/ b/"},
      {"git clean -n", "git clean"},
      {"rm -i x", "rm x"},
      // What the deny knowledge names: forcing options, refspecs, action words.
      {"npx eslint src", "npx eslint src --fix"},
      {"npx prettier --check src", "npx prettier --write src"},
      {"gofmt -l .", "gofmt -w ."},
      {"sed s/a/b/ f.txt", "sed -i s/a/b/ f.txt"},
      {"sed -n 's/a/b/p' f", "sed -ni 's/a/b/p' f"},
      {"perl -pe 's/a/b/' f", "perl -pi -e 's/a/b/' f"},
      {"git push origin main", "git push --force origin main"},
      {"git push origin main", "git push --forc origin main"},
      {"git push origin main", "git push origin +main"},
      {"git push origin main", "git push origin :main"},
      {"git clean -d", "git clean -fd"},
      {"rm -r build", "rm -rf build"},
      {"git commit -m x", "git commit -n -m x"},
      {"git reset HEAD~1", "git reset --hard HEAD~1"},
      {"docker system", "docker system prune"},
      {"terraform apply", "terraform apply -auto-approve"},
      {"curl https://h/", "curl -k https://h/"},
      {"cp a b", "cp -f a b"},
      {"docker logs web", "docker logs -f web"},  // follows for ever
      {"git checkout main", "git checkout -- main"},  // restores files over the work
      // A write moved elsewhere: another config file, another repository, another key.
      {"git config user.email a@b.c", "git config --global user.email a@b.c"},
      {"git config --global user.email a@b.c", "git config user.email a@b.c"},
      {"git config user.email a@b.c", "git config --system user.email a@b.c"},
      {"git config credential.helper store", "git config --global credential.helper store"},
      {"git config user.email a@b.c", "git config --file ../x/.git/config user.email a@b.c"},
      {"git config --file a.cfg core.x 1", "git config --file b.cfg core.x 1"},
      {"git config user.emial a@b.c", "git config user.email a@b.c"},
      {"git -C ../a log", "git -C ../b log"},
      {"git log", "git --git-dir=../x/.git log"},
  };
  for (const Fix& c : cases) {
    EXPECT_TRUE(risk(c.failed, c.fixed).has_value()) << c.failed << " -> " << c.fixed;
  }
}

TEST(FixRisk, SaysWhyAFixIsLeftOut) {
  EXPECT_EQ(risk("git push origin main", "git push -f origin main"), FixRisk::Destructive);
  EXPECT_EQ(risk("gzip a", "gzip -f a"), FixRisk::UnknownOption);
  EXPECT_EQ(risk("make -n", "make"), FixRisk::DroppedOption);
  EXPECT_EQ(risk("black --check src", "black src"), FixRisk::Destructive);
  EXPECT_EQ(risk("git config user.email x", "git config --global user.email x"), FixRisk::MovedWrite);
}

// Fixes whose options only change what is shown, or replace a mistyped option by such a one.
TEST(FixRisk, OptionsKnownToOnlyChangeTheOutputAreWritten) {
  const Fix cases[] = {
      {"cargo tset", "cargo test"},
      {"git stauts", "git status"},
      {"cargo test foo", "cargo test -- foo"},
      {"git log --onelin -3", "git log --oneline -3"},
      {"git log --oneline -3", "git log --oneline -8"},
      {"git log -n 3", "git log -n 20"},
      {"grep foo a.txt", "grep -i foo a.txt"},
      {"grep -r foo src", "grep -rn foo src"},
      {"grep -A3 foo a.txt", "grep -A 5 foo a.txt"},
      {"grep foo a.txt", "grep --max-count=3 foo a.txt"},
      {"ls -z", "ls -a"},
      {"ls", "ls -la"},
      {"tsc --noEmt", "tsc --noEmit"},
      {"npx tsc --noEmt", "npx tsc --noEmit"},
      {"head -n 5 a.txt", "head -n 50 a.txt"},
      {"python -m pytest -k parse", "python -m pytest -k parse -vv"},
      {"git --no-pager lg", "git --no-pager log --stat"},
      {"find . -nam '*.rs'", "find . -name '*.rs' -maxdepth 2"},
      {"git commit", "git commit -m x"},
      {"cargo test", "cargo test -- --nocapture"},
      {"grep --colour=always x f", "grep --color=always x f"},
      // A place option on a read of git config, and display values from their fixed choices.
      {"git config --get user.email", "git config --global --get user.email"},
      {"git log --decorate=ful", "git log --decorate=full"},
      {"git log --pretty=onelin", "git log --pretty=oneline"},
      {"pytest --tb=shrot", "pytest --tb=short"},
      {"ls --sort=tme", "ls --sort=time"},
      {"kubectl get pods -o wdie", "kubectl get pods -o wide"},
  };
  for (const Fix& c : cases) {
    EXPECT_EQ(risk(c.failed, c.fixed), std::nullopt) << c.failed << " -> " << c.fixed;
  }
}

}  // namespace
}  // namespace vesk
