# The Debian package of what packaging/CMakeLists.txt installs: `cpack -G DEB` in the build
# folder. Its dependencies are computed from the programs' libraries (dpkg-shlibdeps).
set(CPACK_PACKAGE_NAME ${DBU_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${DBU_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "upgrades the product's SQL Server database to this release")
# The summary above is its first line; CPack indents the rest as Debian's control file asks.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "The Database Upgrader brings the SQL Server database of the tax-practice
product up to the build of the release that ships it: it runs the steps of
the upgrade manifest and the T-SQL scripts it carries, stamps the new build
and records the run in the database. It also generates the upgrade as one
script and creates the product's security objects.

It reaches SQL Server through unixODBC (FreeTDS or another driver), and
carries an embedded engine with dbu-localserver to administer its local
servers. Its dialogs are Qt windows, or shown on the console.")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION database)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Loaded at run time, so no library dependency shows them: the Qt platform plugins (without
# them the dialogs are shown on the console), the dialogs' font, the SQL Server driver.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-qpa-plugins, fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "tdsodbc")
include(CPack)
