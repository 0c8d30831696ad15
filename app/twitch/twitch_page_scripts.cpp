/*
 * Keeps a stream page playing from inside the page and reads the login name from its cookies.
 * Every two seconds a step tries the consent labels, then the gate labels, then the videos, and
 * ends at the first click that succeeds, so a gate behind a consent notice waits for a later
 * round. The steps leave their last action and the playing flag in window variables, which the
 * state function returns as JSON text. The host reaches both functions by name through kStateCall
 * and kStepCall, so the names must match. The __tovikTwitch flag stops a second install in one
 * document, which would add another timer.
 */
#include "app/twitch/twitch_page_scripts.hpp"

namespace tovik_sf_lib::twitch_page_scripts {

// Every function answers its failure value instead of throwing into the page. The shortest
// matching text picks the control itself, not the boxes around it that hold the same words.
const std::string_view twitch_viewer_script = R"js(
(function () {
  try {
    if (window.__tovikTwitch) return;
    window.__tovikTwitch = true;
    window.__tovikTwitchAction = null;
    window.__tovikTwitchPlaying = false;
    var note = function (what) {
      window.__tovikTwitchAction = what;
      return what;
    };
    var clickText = function (labels) {
      try {
        var best = null;
        var bestLength = 0;
        var all = document.querySelectorAll("button, a, div[role=button], span");
        for (var i = 0; i < all.length; i++) {
          var element = all[i];
          if (element.offsetParent === null) continue;
          var text = (element.innerText || element.textContent || "").trim();
          if (!text || text.length > 80) continue;
          var lower = text.toLowerCase();
          var hit = false;
          for (var k = 0; k < labels.length && !hit; k++) hit = lower.indexOf(labels[k]) !== -1;
          if (hit && (best === null || text.length < bestLength)) {
            best = element;
            bestLength = text.length;
          }
        }
        if (best === null) return false;
        best.click();
        return true;
      } catch (e) {
        return false;
      }
    };
    window.__tovikTwitchConsentLabels = ["accept", "akzeptieren", "zustimmen", "einverstanden", "accepter",
      "aceptar", "accetta", "akceptuj", "přijmout", "принять", "同意"];
    window.__tovikTwitchGateLabels = ["start watching", "beginnen", "ansehen", "zuschauen", "commencer",
      "empezar a ver", "inizia a guardare", "zacznij ogl", "začít sledovat", "начать просмотр", "視聴を開始",
      "开始观看"];
    window.__tovikTwitchPlay = function () {
      try {
        var resumed = false;
        var playing = false;
        var videos = document.querySelectorAll("video");
        for (var i = 0; i < videos.length; i++) {
          var video = videos[i];
          if (video.paused || video.ended) {
            try {
              var started = video.play();
              if (started && typeof started.catch === "function") started.catch(function () {});
            } catch (e) {}
            resumed = true;
          } else if (video.readyState > 2) {
            playing = true;
          }
        }
        window.__tovikTwitchPlaying = playing;
        if (resumed) return note("pressed play");
        return playing ? "playing" : "not playing";
      } catch (e) {
        return "error";
      }
    };
    window.__tovikTwitchStep = function () {
      try {
        if (clickText(window.__tovikTwitchConsentLabels)) return note("answered the consent notice");
        if (clickText(window.__tovikTwitchGateLabels)) return note("answered the mature-content gate");
        return window.__tovikTwitchPlay();
      } catch (e) {
        return "error";
      }
    };
    window.__tovikTwitchState = function () {
      try {
        var playing = false;
        var seconds = 0;
        var videos = document.querySelectorAll("video");
        for (var i = 0; i < videos.length; i++) {
          var video = videos[i];
          if (video.paused || video.ended) continue;
          playing = true;
          var at = Number(video.currentTime);
          seconds = isFinite(at) ? Math.floor(at + 0.5) : 0;
        }
        window.__tovikTwitchPlaying = playing;
        var path = (window.location && window.location.pathname) || "";
        var action = window.__tovikTwitchAction;
        return JSON.stringify({ playing: playing, seconds: seconds,
          action: typeof action === "string" ? action : null, url: String(path).slice(0, 60) });
      } catch (e) {
        return "{}";
      }
    };
    // A stream that cuts to an advertisement comes back as a new player, a gate can appear on a
    // change of channel, and an untouched page gets paused: the viewer keeps looking.
    setInterval(function () {
      try { window.__tovikTwitchStep(); } catch (e) {}
    }, 2000);
  } catch (e) {}
})();
)js";

// The pattern wants "login" at the start or right after a semicolon, so a cookie named
// "last_login" does not match. From "a=1; login=some%20name; b=2" the group takes "some%20name"
// and the answer is {"login":"some name"}. Without a match the login is null. A malformed percent
// sequence makes decodeURIComponent throw, and the answer is then "{}"; on_viewer_login drops the
// stored name in both cases. Cookies marked HttpOnly do not appear in document.cookie. The text
// must remain a single expression, because its value is what the host receives as the answer.
const std::string_view twitch_login_cookie_script = R"js(
(function () {
  try {
    var found = (document.cookie || "").match(/(?:^|;)\s*login\s*=\s*([^;]+)/);
    return JSON.stringify({ login: found ? decodeURIComponent(found[1]) : null });
  } catch (e) {
    return "{}";
  }
})()
)js";

}  // namespace tovik_sf_lib::twitch_page_scripts
