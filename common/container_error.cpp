/*
 * Builds the message from the module name and check number.
 */
#include "common/container_error.h"

#include <string>

QivContainerError::QivContainerError(int site)
    : std::runtime_error(std::string(kModule) + ": container check " + std::to_string(site) + " failed"),
      site_(site) {}
