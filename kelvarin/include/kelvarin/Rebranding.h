#pragma once

#include <string>
#include <vector>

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
    // The support team's OpenPGP public keys this edition ships, as names of
    // files among the host program's resources (beside its Info.plist). When
    // there are any, archives are sealed for them unless the host says
    // otherwise. None by default.
    virtual std::vector<std::string> supportKeyResources() const { return {}; }
};

}  // namespace kelvarin
