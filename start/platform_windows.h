// The start-up check's platform on Windows: the version and processor queries, the registry,
// the loader and a message box of the system.
#pragma once

#include "platform.h"

namespace startcheck {

class WindowsPlatform : public Platform {
 public:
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
};

// UTF-8 and the system's UTF-16.
std::string narrow(const std::wstring& text);
std::wstring widen(const std::string& text);

}  // namespace startcheck
