// The page around the game as a phone or tablet has it: the back button, the picture that asks
// for landscape, sound that stops while the page is away, a friendly page when loading fails,
// and the offline copy of the build (service-worker.js). Loaded before zibble.js.
"use strict";

const zibblePage = (() => {
    // --- Load failures -------------------------------------------------------------------------
    // Whatever stops the game from loading (no network, a missing file, a browser that cannot
    // run it) ends on one page with a way to try again; the details go to the console only.
    let trouble = null;
    function failed(detail) {
        console.warn("zibble: the game could not load:", detail);
        if (trouble) return;
        trouble = document.createElement("div");
        trouble.id = "trouble";
        trouble.setAttribute("role", "alert");
        trouble.innerHTML =
            '<svg viewBox="0 0 120 120" aria-hidden="true">' +
            '<circle cx="60" cy="60" r="52" fill="#ffd23f"/>' +
            '<circle cx="42" cy="50" r="7" fill="#2a2f5c"/><circle cx="78" cy="50" r="7" fill="#2a2f5c"/>' +
            '<circle cx="60" cy="84" r="10" fill="#2a2f5c"/></svg>' +  // an "oops" face
            "<p>Oops! ZIBBLE could not load.</p>" +
            "<p class=\"small\">Check the internet connection, then try again.</p>" +
            '<button type="button" id="retry">Try again</button>';
        document.body.appendChild(trouble);
        document.getElementById("retry").addEventListener("click", () => location.reload());
        const loading = document.getElementById("loading");
        if (loading) loading.hidden = true;
    }
    // A script or other file that cannot be fetched reports its error only to listeners that
    // capture it on the way down; an uncaught error while loading (the packed assets' download)
    // arrives as an error event too. A code file that fails ends in the game's abort, which the
    // page hands here.
    window.addEventListener("error", (event) => {
        const target = event.target;
        if (target && target !== window && target.tagName)
            failed(`${target.tagName} ${target.src || target.href}`);
        else failed(event.message);
        event.preventDefault();
    }, true);

    // --- The back button -----------------------------------------------------------------------
    // One history entry of our own in front of the page: the back button takes it away, which
    // the game hears as its back key, and the page stays. Browsers skip entries made without a
    // gesture, so it is put back at the player's next touch or key.
    let entryInFront = false;
    function putEntryInFront() {
        if (entryInFront) return;
        history.pushState({ zibble: "game" }, "");
        entryInFront = true;
    }
    for (const type of ["pointerdown", "keydown"]) window.addEventListener(type, putEntryInFront, true);
    window.addEventListener("popstate", () => {
        if (!entryInFront) return;
        entryInFront = false;
        for (const type of ["keydown", "keyup"])
            window.dispatchEvent(new KeyboardEvent(type, {
                key: "Escape", code: "Escape", keyCode: 27, which: 27, bubbles: true,
            }));
    });

    // --- Held sideways ---------------------------------------------------------------------------
    // The game is drawn for landscape; held upright, a picture asks to turn the device. An app
    // installed full screen asks the browser to keep landscape where it may.
    const turn = document.createElement("div");
    turn.id = "turn-sideways";
    turn.setAttribute("role", "status");
    turn.innerHTML =
        '<svg viewBox="0 0 160 160" aria-hidden="true">' +
        '<g class="device"><rect x="55" y="25" width="50" height="90" rx="9" fill="#fff"/>' +
        '<rect x="61" y="35" width="38" height="66" rx="3" fill="#ffd23f"/></g>' +
        '<path d="M120 120 A 55 55 0 0 1 40 130" stroke="#fff" stroke-width="7" fill="none" ' +
        'stroke-linecap="round"/><path d="M40 130 l4 -16 l12 12 z" fill="#fff"/></svg>' +
        "<p>Turn me sideways!</p>";
    document.body.appendChild(turn);
    function lockLandscape() {
        const installed = matchMedia("(display-mode: fullscreen)").matches ||
            matchMedia("(display-mode: standalone)").matches || document.fullscreenElement;
        if (installed && screen.orientation && screen.orientation.lock)
            screen.orientation.lock("landscape").catch(() => {});  // not every browser allows it
    }
    document.addEventListener("fullscreenchange", lockLandscape);
    lockLandscape();

    // --- Away from the page --------------------------------------------------------------------
    // A hidden page, or one that lost the focus, holds its sound until it is back; the game
    // itself hears the focus through SDL and stops its clock meanwhile.
    let heldSound = null;
    function audioContext() {
        return typeof Module !== "undefined" && Module.SDL2 && Module.SDL2.audioContext;
    }
    function away() {
        const context = audioContext();
        if (context && context.state === "running") {
            heldSound = context;
            context.suspend();
        }
    }
    function back() {
        if (document.hidden || !heldSound) return;
        heldSound.resume();
        heldSound = null;
    }
    window.addEventListener("blur", away);
    window.addEventListener("focus", back);
    document.addEventListener("visibilitychange", () => (document.hidden ? away() : back()));

    // --- Offline -------------------------------------------------------------------------------
    // Once loaded, the page keeps every file of the build for the next visit, online or not.
    if ("serviceWorker" in navigator && location.protocol.startsWith("http")) {
        window.addEventListener("load", () => {
            navigator.serviceWorker.register("service-worker.js").catch((error) =>
                console.warn("zibble: no offline copy:", error));
        });
    }

    return { failed };
})();
