// A stand-in for an agent program: replays recorded output lines for what the real program cannot
// be made to do. It takes any arguments and plays the file "script" of its working folder, whose
// lines are commands:
//   out <text>        writes the text and a line feed to standard output
//   hex <hex bytes>   writes raw bytes (malformed UTF-8, no line feed)
//   big <count>       writes one line of count "a" characters
//   err <text>        writes the text and a line feed to standard error
//   read              waits for one line of standard input
//   keep              waits for one line of standard input and appends it to the file "kept"
//   sleep <ms>        waits
//   child             starts "sleep 600" as a child that stays in the group
//   exit <code>       ends at once with the code
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <fstream>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
  std::ifstream script("script");
  if (!script) return 2;
  std::string line;
  while (std::getline(script, line)) {
    const std::string command = line.substr(0, line.find(' '));
    const std::string rest = line.size() > command.size() ? line.substr(command.size() + 1) : "";
    if (command == "out") {
      std::cout << rest << '\n' << std::flush;
    } else if (command == "hex") {
      std::string bytes;
      for (size_t i = 0; i + 1 < rest.size(); i += 2) bytes.push_back(static_cast<char>(std::stoi(rest.substr(i, 2), nullptr, 16)));
      std::cout << bytes << std::flush;
    } else if (command == "big") {
      std::cout << std::string(std::stoul(rest), 'a') << '\n' << std::flush;
    } else if (command == "err") {
      std::cerr << rest << '\n' << std::flush;
    } else if (command == "read") {
      std::string input;
      if (!std::getline(std::cin, input)) return 0;
    } else if (command == "keep") {
      std::string input;
      if (!std::getline(std::cin, input)) return 0;
      std::ofstream("kept", std::ios::app) << input << '\n';
    } else if (command == "sleep") {
      usleep(static_cast<useconds_t>(std::stoi(rest)) * 1000);
    } else if (command == "child") {
      if (fork() == 0) {
        execlp("sleep", "sleep", "600", static_cast<char*>(nullptr));
        _exit(127);
      }
    } else if (command == "exit") {
      _exit(std::stoi(rest));
    }
  }
  return 0;
}
