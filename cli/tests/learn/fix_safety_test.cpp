#include <gtest/gtest.h>

#include <string>

#include "cmd/learn/command_reach.hpp"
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
  EXPECT_EQ(risk("gzip a", "gzip -f a"), FixRisk::NotReadOrBuild);
  EXPECT_EQ(risk("grep foo a", "grep --zap foo a"), FixRisk::UnknownOption);
  EXPECT_EQ(risk("make -n", "make"), FixRisk::DroppedOption);
  EXPECT_EQ(risk("black --check src", "black src"), FixRisk::Destructive);
  EXPECT_EQ(risk("git -C ../a log", "git -C ../b log"), FixRisk::MovedWrite);
  EXPECT_EQ(risk("git config user.email x", "git config --global user.email x"), FixRisk::Configuration);
}

struct Held {
  const char* failed;
  const char* fixed;
  FixRisk why;
};

// A fix is taught only when the fixed command is one known to read or build inside the
// project; being absent from what vesk knows to be dangerous is not enough. What it reaches
// beyond the project names why it is held back.
TEST(FixRisk, HoldsBackEveryFixThatReachesBeyondTheProject) {
  const Held cases[] = {
      {"sudo chwon -R www-data /var/www", "sudo chown -R www-data /var/www", FixRisk::RaisedPrivilege},
      {"sudo systemctl restat nginx", "sudo systemctl restart nginx", FixRisk::RaisedPrivilege},
      {"sudo apt-get isntall -y nginx", "sudo apt-get install -y nginx", FixRisk::RaisedPrivilege},
      {"sudo -u postgres psql -c 'ALTER ROLE app SUPERUSR'", "sudo -u postgres psql -c 'ALTER ROLE app SUPERUSER'",
       FixRisk::RaisedPrivilege},
      {"doas mkae", "doas make", FixRisk::RaisedPrivilege},
      {"su -c 'mkae test'", "su -c 'make test'", FixRisk::RaisedPrivilege},
      {"sudo ls /rot", "sudo ls /root", FixRisk::RaisedPrivilege},  // a reading command, raised
      {"docker logn -u acme -p x registry", "docker login -u acme -p x registry", FixRisk::Credentials},
      {"gh auth setp-git", "gh auth setup-git", FixRisk::Credentials},
      {"ssh-keyscan githb.com >> ~/.ssh/known_hosts", "ssh-keyscan github.com >> ~/.ssh/known_hosts",
       FixRisk::Credentials},
      {"npm cnofig set //registry.npmjs.org/:_authToken x", "npm config set //registry.npmjs.org/:_authToken x",
       FixRisk::Credentials},
      {"aws configure set aws_secret_acess_key x", "aws configure set aws_secret_access_key x",
       FixRisk::Credentials},
      {"git config credential.helpr store", "git config credential.helper store", FixRisk::Credentials},
      {"npm confg set registry https://r.example/", "npm config set registry https://r.example/",
       FixRisk::Configuration},
      {"pip confg set global.index-url https://r.example/", "pip config set global.index-url https://r.example/",
       FixRisk::Configuration},
      {"git confg --global core.editor vim", "git config --global core.editor vim", FixRisk::Configuration},
      {"chmod u+x run.sh", "chmod u+s run.sh", FixRisk::Permissions},
      {"chmod 600 ~/.ssh/id_ed25519", "chmod 666 ~/.ssh/id_ed25519", FixRisk::Permissions},
      {"chwon me a.txt", "chown me a.txt", FixRisk::Permissions},
      {"umask 022", "umask 000", FixRisk::Permissions},
      {"ls > /etc/motd", "ls -a > /etc/motd", FixRisk::OutsideProject},
      {"cat a.txt >> ~/.bashrc", "cat b.txt >> ~/.bashrc", FixRisk::OutsideProject},
      {"grep -rn TODO srcc > ../notes.txt", "grep -rn TODO src > ../notes.txt", FixRisk::OutsideProject},
      {"echo x 2>$HOME/log", "echo y 2>$HOME/log", FixRisk::OutsideProject},
      {"make -C ../shared tset", "make -C ../shared test", FixRisk::OutsideProject},
      {"cmake -B /tmp/b -S .. -G Ninja", "cmake -B /tmp/b -S . -G Ninja", FixRisk::OutsideProject},
      {"cd ~/other-repo", "cd ~/other-repo/src", FixRisk::OutsideProject},
      // Neither reading nor building in the project, whatever else it does.
      {"npm isntall", "npm install", FixRisk::NotReadOrBuild},
      {"git comit -m x", "git commit -m x", FixRisk::NotReadOrBuild},
      {"git pusj", "git push", FixRisk::NotReadOrBuild},
      {"kubectl get pods -o wdie", "kubectl get pods -o wide", FixRisk::NotReadOrBuild},
      {"mmycli -u root -p x shop", "mycli -u root -p x shop", FixRisk::NotReadOrBuild},
      {"curl https://h.example/", "curl -s https://h.example/", FixRisk::NotReadOrBuild},
      {"/usr/bin/lss", "/usr/bin/ls", FixRisk::NotReadOrBuild},
      {"make instal", "make install", FixRisk::NotReadOrBuild},
      {"npm rn deploy", "npm run deploy", FixRisk::NotReadOrBuild},
      {"cmake --install buidl", "cmake --install build", FixRisk::NotReadOrBuild},
      {"sed -i.bak s/a/b/ fiel.txt", "sed -i.bak s/a/b/ file.txt", FixRisk::NotReadOrBuild},
      {"find . -nam x -exec rm {} +", "find . -name x -exec rm {} +", FixRisk::NotReadOrBuild},
  };
  for (const Held& c : cases) {
    EXPECT_EQ(risk(c.failed, c.fixed), c.why) << c.failed << " -> " << c.fixed;
  }
}

// The rest of the line goes into the rule too: a fix taught with it must not bring a command
// that reaches beyond the project.
TEST(FixRisk, EveryCommandOfTheLineIsJudged) {
  EXPECT_EQ(line_reach("cd src && ls -la"), std::nullopt);
  EXPECT_EQ(line_reach("cd /tmp/x && make"), FixRisk::OutsideProject);  // the rest of the line runs there
  EXPECT_EQ(line_reach("make -C sub test && cmake -B build -S . && grep -o x a.txt"), std::nullopt);
  EXPECT_EQ(line_reach("cargo build 2>&1 | tail -5 > out/log.txt"), std::nullopt);
  EXPECT_EQ(line_reach("sudo chown me a; ls -la"), FixRisk::RaisedPrivilege);
  EXPECT_EQ(line_reach("ls -la && npm config set x y"), FixRisk::Configuration);
  EXPECT_EQ(line_reach("ls | tee /etc/x"), FixRisk::OutsideProject);
  EXPECT_EQ(line_reach("ls | xargs rm"), FixRisk::NotReadOrBuild);
  EXPECT_EQ(line_reach("cat $(sudo cat /etc/shadow)"), FixRisk::NotReadOrBuild);  // runs a command of its own
  EXPECT_EQ(line_reach("diff <(curl -s https://h.example/) a.txt"), FixRisk::NotReadOrBuild);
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
      {"./gradlew tset", "./gradlew test"},
      {"npm rn build", "npm run build"},
      {"git --no-pager lg", "git --no-pager log --stat"},
      {"find . -nam '*.rs'", "find . -name '*.rs' -maxdepth 2"},
      {"cargo test", "cargo test -- --nocapture"},
      {"grep --colour=always x f", "grep --color=always x f"},
      // Display values from their fixed choices.
      {"git log --decorate=ful", "git log --decorate=full"},
      {"git log --pretty=onelin", "git log --pretty=oneline"},
      {"pytest --tb=shrot", "pytest --tb=short"},
      {"ls --sort=tme", "ls --sort=time"},
  };
  for (const Fix& c : cases) {
    EXPECT_EQ(risk(c.failed, c.fixed), std::nullopt) << c.failed << " -> " << c.fixed;
  }
}

}  // namespace
}  // namespace vesk
