// The start-up check's platform on Linux: uname, /proc/cpuinfo, the dynamic loader, and the
// first installed dialog tool for the message.
#pragma once

#include "platform.h"

namespace startcheck {

class LinuxPlatform : public Platform {
 public:
    explicit LinuxPlatform(std::filesystem::path cpuinfo = "/proc/cpuinfo");

    std::optional<std::string> environment(const std::string& name) const override;
    void set_default_environment(const std::string& name, const std::string& value) const override;
    std::optional<SystemVersion> system_version() const override;
    std::string machine_name() const override;
    std::string runtime_version() const override;
    std::filesystem::path program_path() const override;
    Reading<std::string> processor_name() const override;
    Reading<std::vector<bool>> processor_features(const std::vector<ProcessorFeature>& features) const override;
    std::filesystem::path home_folder() const override;
    std::filesystem::path local_data_folder() const override;
    std::vector<std::string> call_listing() const override;
    LoadedEntry load_entry(const std::filesystem::path& library, const std::string& symbol) const override;
    void show_message(const std::string& caption, const std::string& text) const override;

 private:
    std::filesystem::path cpuinfo_;
};

// The command that shows the message with the first dialog tool found on PATH; empty when there is
// none, or when there is no display to show it on.
std::vector<std::string> dialog_command(const std::string& caption, const std::string& text);

}  // namespace startcheck
