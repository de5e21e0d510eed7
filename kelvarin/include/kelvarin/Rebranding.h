#pragma once

#include <string>

#include "kelvarin/Export.h"

namespace kelvarin {

// The edition's identity, implemented by the host application. Plain
// read-only interfaces so that one build of the framework serves every
// partner edition.

class KELVARIN_EXPORT RebrandingAgent {
  public:
    virtual ~RebrandingAgent() = default;
};

class KELVARIN_EXPORT RebrandingKorvo {
  public:
    virtual ~RebrandingKorvo() = default;
    virtual std::string korvoDaemonCoreIssues() const = 0;
    virtual std::string korvoDaemonUpdate() const = 0;
    virtual std::string korvoDaemonScan() const = 0;
    virtual std::string korvoDaemonUpgrade() const = 0;
    virtual std::string korvoKextSafeFiles() const = 0;
    virtual std::string korvoKextQuillon() const = 0;
    virtual std::string korvoApp() const = 0;
};

class KELVARIN_EXPORT RebrandingVPN {
  public:
    virtual ~RebrandingVPN() = default;
    virtual std::string vpnApp() const = 0;
};

class KELVARIN_EXPORT RebrandingMirel {
  public:
    virtual ~RebrandingMirel() = default;
};

class KELVARIN_EXPORT Rebranding : public RebrandingAgent,
                                   public RebrandingKorvo,
                                   public RebrandingVPN,
                                   public RebrandingMirel {
  public:
    ~Rebranding() override = default;
    virtual std::string companyName() const = 0;
    virtual std::string partnerPrefix() const = 0;
    virtual std::string partnerIdentifier() const = 0;
    virtual std::string orlumeHost() const = 0;
};

}  // namespace kelvarin
