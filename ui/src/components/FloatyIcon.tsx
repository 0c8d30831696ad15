// A page head's emblem: a game picture or an icon floating in a softly glowing square.

import { Art } from "./parts";
import { Glyph, type GlyphName } from "./Glyph";
import "./FloatyIcon.css";

/**
 * The picture (a game path, 66 % of the square; a bullet while it fails to load) when one is
 * given, else the icon (45 %).
 */
export function FloatyIcon({ picture = "", icon, size = 40, title }: { picture?: string; icon?: GlyphName; size?: number; title?: string }) {
  const showPicture = picture !== "" || icon === undefined;
  return (
    <span className="floaty-icon" style={{ width: size, height: size }} data-floaty={showPicture ? "picture" : "icon"} title={title}>
      <span className="floaty-icon-body">
        {showPicture ? (
          <Art path={picture} fallback="•" size={Math.round(size * 0.66)} />
        ) : (
          <span className="floaty-icon-glyph" style={{ fontSize: Math.round(size * 0.45) }}>
            <Glyph name={icon} />
          </span>
        )}
      </span>
    </span>
  );
}
