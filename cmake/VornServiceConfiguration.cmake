# Settings of the web services the program talks to, named "<service>.<field>". Each is the cache
# variable VORN_SERVICE_<service>_<field> (the dot becomes "_"), e.g.
#   cmake -DVORN_SERVICE_tumblr_consumerKey=... -DVORN_SERVICE_tumblr_consumerSecret=... build
# Hosts default to the services' own; client ids, keys and secrets default to empty, which the
# program treats as "not configured": no secret lives in the repository. ServiceConfiguration
# (core/net) reads them; tests and vorn-dev override them with a JSON file.
set(VORN_SERVICE_SETTINGS)
macro(vorn_service_setting key default doc)
  string(REPLACE "." "_" _vorn_service_var "VORN_SERVICE_${key}")
  set(${_vorn_service_var} "${default}" CACHE STRING "${doc}")
  list(APPEND VORN_SERVICE_SETTINGS "${key}")
endmacro()

# Tumblr (OAuth 1.0a): sign-in base, API base, the consumer pair.
vorn_service_setting(tumblr.oauthBase "https://www.tumblr.com" "Tumblr sign-in base URL")
vorn_service_setting(tumblr.apiBase "https://api.tumblr.com" "Tumblr API base URL")
vorn_service_setting(tumblr.consumerKey "" "Tumblr consumer key")
vorn_service_setting(tumblr.consumerSecret "" "Tumblr consumer secret")
vorn_service_setting(tumblr.blogDomain "tumblr.com" "Domain appended to a Tumblr blog name without a dot")

# WizNote (publishing by mail): the home page an account links to, and the mail-in help page.
vorn_service_setting(wiznote.homePage "https://www.wiz.cn" "WizNote home page")
vorn_service_setting(wiznote.mailInHelp "https://www.wiz.cn/manual/plus/mail-to-wiz.html" "WizNote mail-in help page")

# WordPress.com (OAuth 2 sign-in, REST API): sign-in page, token address, the registered redirect
# (caught by the sign-in sheet, never loaded), the REST API base URL ("/rest/v1.1/..." is
# appended), the client pair.
vorn_service_setting(wpcom.authorizeURL "https://public-api.wordpress.com/oauth2/authorize" "WordPress.com authorization URL")
vorn_service_setting(wpcom.tokenURL "https://public-api.wordpress.com/oauth2/token" "WordPress.com token URL")
vorn_service_setting(wpcom.redirectURL "vorn://response" "WordPress.com redirect URL registered for the client")
vorn_service_setting(wpcom.apiHost "https://public-api.wordpress.com" "WordPress.com API base URL")
vorn_service_setting(wpcom.clientId "" "WordPress.com client id")
vorn_service_setting(wpcom.clientSecret "" "WordPress.com client secret")

# Google (Blogger, Google Photos): the sign-in page (in the user's browser, with a loopback
# redirect), the API base URL (token "/oauth2/v3/token", profile, Blogger "/blogger/v3/..."), the
# three scopes of the sign-in, the host of profile pages (a host name), the client pair, and the
# photo-album feed's base URL (Blogger's image uploads).
vorn_service_setting(google.authorizeURL "https://accounts.google.com/o/oauth2/auth" "Google authorization URL")
vorn_service_setting(google.apiHost "https://www.googleapis.com" "Google API base URL")
vorn_service_setting(google.scopeProfile "https://www.googleapis.com/auth/userinfo.profile" "Google user-profile scope")
vorn_service_setting(google.scopeBlogger "https://www.googleapis.com/auth/blogger" "Google Blogger scope")
vorn_service_setting(google.scopePhotos "https://picasaweb.google.com/data/" "Google photo-album data scope")
vorn_service_setting(google.profileHost "plus.google.com" "Host name of Google profile pages")
vorn_service_setting(google.clientId "" "Google OAuth client id")
vorn_service_setting(google.clientSecret "" "Google OAuth client secret")
vorn_service_setting(googlePhotos.host "https://picasaweb.google.com" "Google photo-album feed base URL")

# Imgur (OAuth 2): API host (sign-in "/oauth2/authorize", token "/oauth2/token"), the web host of
# account pages (a host name), the redirect registered for the client (caught by the sign-in sheet,
# never loaded), the client pair.
vorn_service_setting(imgur.apiHost "https://api.imgur.com" "Imgur API base URL")
vorn_service_setting(imgur.webHost "imgur.com" "Host name of Imgur account pages")
vorn_service_setting(imgur.redirectURL "http://localhost" "Imgur redirect URL registered for the client")
vorn_service_setting(imgur.clientId "" "Imgur client id")
vorn_service_setting(imgur.clientSecret "" "Imgur client secret")

# Medium: API base URL ("/v1/...") and the web site's host name (its settings page, "/me/settings").
vorn_service_setting(medium.apiHost "https://api.medium.com" "Medium API base URL")
vorn_service_setting(medium.webHost "medium.com" "Medium web site host name")

# Evernote and Evernote China (OAuth 1.0a sign-in, Thrift note store): the two services' base URLs
# (sign-in "/oauth", authorization "/OAuth.action"), the consumer pair (one for both), and the web
# addresses stored as the accounts' address.
vorn_service_setting(evernote.host "https://www.evernote.com" "Evernote base URL")
vorn_service_setting(evernote.chinaHost "https://app.yinxiang.com" "Evernote China base URL")
vorn_service_setting(evernote.consumerKey "" "Evernote consumer key")
vorn_service_setting(evernote.consumerSecret "" "Evernote consumer secret")
vorn_service_setting(evernote.webURL "https://www.evernote.com" "Evernote web address of the accounts")
vorn_service_setting(evernote.chinaWebURL "https://www.yinxiang.com" "Evernote China web address of the accounts")

# Image hosts. Imgur uploads use the Imgur settings above ("/3/image" on its API host), Google
# Photos the Google ones. UpYun: the form-upload host and the buckets' default domain.
vorn_service_setting(upyun.formHost "https://v0.api.upyun.com" "UpYun form-upload base URL")
vorn_service_setting(upyun.bucketDomain "test.upcdn.net" "UpYun default bucket domain (<bucket>.<domain>)")

# Writes the C++ table of the settings' values to `out` (rewritten only when it changes).
function(vorn_write_service_configuration out)
  set(rows "")
  foreach(key IN LISTS VORN_SERVICE_SETTINGS)
    string(REPLACE "." "_" var "VORN_SERVICE_${key}")
    set(value "${${var}}")
    string(REPLACE "\\" "\\\\" value "${value}")
    string(REPLACE "\"" "\\\"" value "${value}")
    string(REPLACE "\n" "\\n" value "${value}")
    string(APPEND rows "    {\"${key}\", \"${value}\"},\n")
  endforeach()
  file(CONFIGURE OUTPUT ${out} CONTENT "// Generated by cmake/VornServiceConfiguration.cmake from the build's cache variables.
#include \"core/net/ServiceConfiguration.h\"

const ServiceConfiguration::BuildValue ServiceConfiguration::kBuildValues[] = {
@rows@    {nullptr, nullptr},
};
" @ONLY)
endfunction()
