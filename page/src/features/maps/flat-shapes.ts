// The node shapes of the flat maps beyond sigma's circle: square (rounded corners), triangle and
// diamond, each a point sprite whose fragment shader keeps only the shape. The same test runs when
// sigma picks the node under the pointer, so hovering and clicking follow the shape too.
import { NodeCircleProgram, NodePointProgram } from 'sigma/rendering';

export type FlatShape = 'circle' | 'square' | 'triangle' | 'diamond';

/** Inside tests over c, the place in the sprite mapped to −1…1 (y runs downwards). */
const INSIDE: Record<Exclude<FlatShape, 'circle'>, string> = {
  // A square of half side 0.85 with corners rounded by 0.3 of it.
  square: 'vec2 q = abs(c) - vec2(0.85 - 0.255); bool inside = length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) <= 0.255;',
  triangle: 'bool inside = c.y <= 0.8 && abs(c.x) <= (c.y + 1.05) / 1.85;',
  diamond: 'bool inside = abs(c.x) + abs(c.y) <= 1.0;',
};

function fragment(shape: Exclude<FlatShape, 'circle'>): string {
  return `
precision mediump float;
varying vec4 v_color;
varying float v_border;
void main(void) {
  vec2 c = gl_PointCoord * 2.0 - 1.0;
  ${INSIDE[shape]}
  if (!inside) discard;
  gl_FragColor = v_color;
}
`;
}

function shapeProgram(shape: Exclude<FlatShape, 'circle'>) {
  return class extends NodePointProgram {
    override getDefinition() {
      return { ...super.getDefinition(), FRAGMENT_SHADER_SOURCE: fragment(shape) };
    }
  };
}

/** Every shape's program by its name, as sigma takes them. */
export const shapePrograms = {
  circle: NodeCircleProgram,
  square: shapeProgram('square'),
  triangle: shapeProgram('triangle'),
  diamond: shapeProgram('diamond'),
};
