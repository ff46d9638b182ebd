#!/usr/bin/python3
"""Draws all of Dorvane's pictures (menu, tool-bar, list, icon, splash).

Run from anywhere:   /usr/bin/python3 resources/tools/draw_artwork.py
Needs Pillow (Debian: python3-pil) and the DejaVu fonts (fonts-dejavu-core).
The PNGs are written next to this tools/ directory, i.e. into resources/;
the icon at the desktop's sizes (and as SVG) into resources/icons/, which
the program does not build in: it is installed for the desktop.

Every picture is drawn at 8x (4x for the large icon and the splash) and
reduced. Small pictures are 24-bit RGB where pure magenta (255,0,255) means
transparent: a pixel is either fully covered (its colour is the average of
the shape colours under it, never blended with the background) or magenta.

The list, menu and tool pictures and the splash are also drawn at twice
their size from the same shapes, as NAME@2x.png, for screens at 2x scale:
these have real transparency, as only such screens show them.
"""
import math
import os
import subprocess

from PIL import Image, ImageChops, ImageDraw, ImageFont, ImageOps

OUT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
MAGENTA = (255, 0, 255)

# ---------------------------------------------------------------- palette
# (fill, dark outline, light accent)
BLUE = ((59, 125, 216), (21, 48, 94), (150, 192, 242))
NAVY = ((38, 84, 160), (21, 48, 94), (110, 150, 215))
TEAL = ((38, 160, 150), (16, 72, 68), (130, 214, 204))
ORANGE = ((242, 152, 52), (110, 60, 12), (250, 200, 130))
GREEN = ((72, 170, 72), (25, 84, 28), (160, 220, 150))
RED = ((222, 60, 52), (110, 20, 16), (244, 150, 140))
YELLOW = ((246, 200, 78), (118, 84, 16), (252, 228, 150))
TAN = ((214, 164, 74), (118, 84, 16), (236, 198, 120))
BROWN = ((168, 110, 58), (74, 42, 14), (206, 150, 92))
PAPER = ((250, 251, 252), (70, 78, 90), (214, 220, 228))
GREY = ((176, 184, 194), (56, 62, 72), (218, 224, 230))
STEEL = ((200, 208, 218), (56, 62, 72), (240, 244, 248))
DARK = ((72, 80, 92), (34, 38, 46), (120, 128, 140))
SLATE = ((100, 112, 128), (34, 38, 46), (150, 160, 174))
GLASS = ((190, 224, 248), (40, 52, 66), (250, 252, 255))
SKIN = (248, 206, 162)
INK = (21, 48, 94)          # person outline (head and body share it)
WHITE = (255, 255, 255)
TEXT_LINE = (150, 160, 172)
SORT_GREY = (84, 90, 98)


# ---------------------------------------------------------------- shapes
# A shape is a tuple; coordinates are in target pixels, (0,0) is the
# top-left corner of the top-left pixel. A leading '-' erases.
def rect(x0, y0, x1, y1):
    return ('rect', x0, y0, x1, y1)


def rrect(x0, y0, x1, y1, r):
    return ('rrect', x0, y0, x1, y1, r)


def lrrect(x0, y0, x1, y1, r):
    """Rectangle with its left corners rounded and its right corners square."""
    return ('lrrect', x0, y0, x1, y1, r)


def ellipse(x0, y0, x1, y1):
    return ('ellipse', x0, y0, x1, y1)


def circle(cx, cy, r):
    return ('ellipse', cx - r, cy - r, cx + r, cy + r)


def poly(*pts):
    return ('poly', pts)


def seg(p, q, w, cap=True):
    """Thick segment from p to q, optionally with round caps."""
    (x0, y0), (x1, y1) = p, q
    dx, dy = x1 - x0, y1 - y0
    n = math.hypot(dx, dy) or 1.0
    ox, oy = -dy / n * w / 2, dx / n * w / 2
    parts = [poly((x0 + ox, y0 + oy), (x1 + ox, y1 + oy),
                  (x1 - ox, y1 - oy), (x0 - ox, y0 - oy))]
    if cap:
        parts += [circle(x0, y0, w / 2), circle(x1, y1, w / 2)]
    return ('group', parts)


def erase(shape):
    return ('-', shape)


class Canvas:
    """Shapes are given on a grid of `size` units; the picture comes out at
    `scale` pixels a unit, each drawn from k x k work pixels."""

    def __init__(self, size, k=8, scale=1):
        self.size, self.k, self.out, self.scale = size, k * scale, size * scale, scale
        self.img = Image.new('RGBA', (size * self.k, size * self.k), (0, 0, 0, 0))

    # -- masks
    def _draw(self, d, s, fill):
        k = self.k
        kind = s[0]
        if kind == '-':
            self._draw(d, s[1], 0)
        elif kind == 'group':
            for p in s[1]:
                self._draw(d, p, fill)
        elif kind == 'rect':
            _, x0, y0, x1, y1 = s
            d.rectangle([x0 * k, y0 * k, x1 * k - 1, y1 * k - 1], fill=fill)
        elif kind == 'rrect':
            _, x0, y0, x1, y1, r = s
            d.rounded_rectangle([x0 * k, y0 * k, x1 * k - 1, y1 * k - 1],
                                radius=r * k, fill=fill)
        elif kind == 'ellipse':
            _, x0, y0, x1, y1 = s
            d.ellipse([x0 * k, y0 * k, x1 * k - 1, y1 * k - 1], fill=fill)
        elif kind == 'lrrect':
            _, x0, y0, x1, y1, r = s
            self._draw(d, rrect(x0, y0, x1, y1, r), fill)
            self._draw(d, rect((x0 + x1) / 2, y0, x1, y1), fill)
        elif kind == 'poly':
            d.polygon([(x * k - 0.5, y * k - 0.5) for x, y in s[1]], fill=fill)

    def mask(self, shapes, clip=None):
        m = Image.new('L', self.img.size, 0)
        d = ImageDraw.Draw(m)
        for s in shapes:
            self._draw(d, s, 255)
        if clip is not None:
            m = ImageChops.darker(m, self.mask(clip))
        return m

    @staticmethod
    def erode(m, r):
        """Shrinks a mask by a disc of radius r (in work pixels)."""
        if r <= 0:
            return m
        pad = r + 1
        big = ImageOps.expand(m, pad, 0)
        out = big
        for dy in range(-r, r + 1):
            for dx in range(-r, r + 1):
                if dx * dx + dy * dy <= r * r and (dx or dy):
                    out = ImageChops.darker(out, ImageChops.offset(big, dx, dy))
        return out.crop((pad, pad, pad + m.width, pad + m.height))

    # -- painting
    def paint(self, m, colour):
        self.img.paste(tuple(colour) + (255,), (0, 0) + self.img.size, m)

    def clear(self, shapes):
        """Cuts a hole back to transparent."""
        self.img.paste((0, 0, 0, 0), (0, 0) + self.img.size, self.mask(shapes))

    def fill(self, shapes, colour, clip=None):
        self.paint(self.mask(shapes, clip), colour)

    def shape(self, shapes, fill, line=None, w=1.0, clip=None):
        """Fills shapes with a dark outline of w pixels drawn inside them."""
        m = self.mask(shapes, clip)
        if line is None:
            self.paint(m, fill)
            return
        self.paint(m, line)
        self.paint(self.erode(m, int(round(w * self.k))), fill)

    def px(self, colour, *cells):
        """Sets whole target pixels, for crisp small details."""
        self.fill([rect(x, y, x + 1, y + 1) for x, y in cells], colour)

    def glyph(self, text, cx, cy, height, colour):
        """A bold letter of `height` units centred on (cx, cy)."""
        m = Image.new('L', self.img.size, 0)
        face = ImageFont.truetype(font(True), int(round(height * self.k)))
        ImageDraw.Draw(m).text((cx * self.k, cy * self.k), text, font=face, fill=255, anchor='mm')
        self.paint(m, colour)

    def art(self, x0, y0, rows, colours):
        """Pixel art: one string per row, one character per pixel."""
        for ch, col in colours.items():
            self.px(col, *[(x0 + x, y0 + y) for y, row in enumerate(rows)
                           for x, c in enumerate(row) if c == ch])

    # -- output
    def reduced(self):
        pm = self.img.convert('RGBa')
        return pm.resize((self.out, self.out), Image.BOX).convert('RGBA')

    def keyed(self):
        """24-bit picture with magenta where (mostly) nothing was drawn."""
        small = self.reduced()
        alpha = small.getchannel('A').point(lambda v: 255 if v >= 128 else 0)
        out = Image.new('RGB', small.size, MAGENTA)
        out.paste(small.convert('RGB'), (0, 0), alpha)
        return out


class SvgCanvas:
    """The same drawing as Canvas, written as scalable SVG. An outline drawn
    inside a shape becomes a stroke of twice its width clipped to the shape,
    which is exact for one shape or a shape cut by a clip (the outline then
    also runs along the cut), as the icon needs."""

    def __init__(self, size):
        self.size = size
        self.defs, self.body = [], []

    @staticmethod
    def _num(v):
        return ('%.4f' % v).rstrip('0').rstrip('.')

    def _element(self, s, style):
        n = self._num
        style = ' ' + style if style else ''
        kind = s[0]
        if kind == 'rect':
            _, x0, y0, x1, y1 = s
            return '<rect x="%s" y="%s" width="%s" height="%s"%s/>' % (n(x0), n(y0), n(x1 - x0), n(y1 - y0), style)
        if kind == 'rrect':
            _, x0, y0, x1, y1, r = s
            return '<rect x="%s" y="%s" width="%s" height="%s" rx="%s"%s/>' % (
                n(x0), n(y0), n(x1 - x0), n(y1 - y0), n(r), style)
        if kind == 'lrrect':
            _, x0, y0, x1, y1, r = s
            d = 'M%s %sH%sV%sH%sA%s %s 0 0 1 %s %sV%sA%s %s 0 0 1 %s %sZ' % (
                n(x0 + r), n(y0), n(x1), n(y1), n(x0 + r), n(r), n(r), n(x0), n(y1 - r),
                n(y0 + r), n(r), n(r), n(x0 + r), n(y0))
            return '<path d="%s"%s/>' % (d, style)
        if kind == 'ellipse':
            _, x0, y0, x1, y1 = s
            return '<ellipse cx="%s" cy="%s" rx="%s" ry="%s"%s/>' % (
                n((x0 + x1) / 2), n((y0 + y1) / 2), n((x1 - x0) / 2), n((y1 - y0) / 2), style)
        raise ValueError('no SVG form for %r' % (kind,))

    def _clip_path(self, shapes):
        name = 'c%d' % len(self.defs)
        self.defs.append('<clipPath id="%s">%s</clipPath>' % (
            name, ''.join(self._element(s, '') for s in shapes)))
        return 'clip-path="url(#%s)"' % name

    @staticmethod
    def _colour(c):
        return '#%02x%02x%02x' % tuple(c)

    def fill(self, shapes, colour, clip=None):
        self.shape(shapes, colour, clip=clip)

    def shape(self, shapes, fill, line=None, w=1.0, clip=None):
        paint = 'fill="%s"' % self._colour(fill)
        if line is None:
            parts = [self._element(s, paint) for s in shapes]
        else:
            if len(shapes) != 1:
                raise ValueError('an outline in SVG needs one shape')
            stroke = 'stroke="%s" stroke-width="%s"' % (self._colour(line), self._num(2 * w))
            parts = [self._element(shapes[0], paint + ' ' + stroke)]
            parts += [self._element(s, 'fill="none" ' + stroke) for s in clip or []]
            parts = ['<g %s>%s</g>' % (self._clip_path(shapes), ''.join(parts))]
        if clip:
            parts = ['<g %s>%s</g>' % (self._clip_path(clip), ''.join(parts))]
        self.body += parts

    def svg(self):
        lines = ['<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %d %d">'
                 % ((self.size,) * 4)]
        lines += ['<defs>'] + ['  ' + d for d in self.defs] + ['</defs>']
        lines += self.body + ['</svg>', '']
        return '\n'.join(lines)


# ---------------------------------------------------------------- parts
def person(c, cx, top, hd, bw, bottom, body=BLUE, skin=SKIN):
    """Bust: round head over rounded shoulders."""
    btop = top + hd - 1
    c.shape([ellipse(cx - bw / 2, btop, cx + bw / 2, btop + 2 * (bottom - btop))],
            body[0], INK, clip=[rect(0, 0, c.size, bottom)])
    c.shape([ellipse(cx - hd / 2, top, cx + hd / 2, top + hd)], skin, INK)


def badge(c, x0, y0, d, kind):
    """Round green plus / red minus / red cross in a d-pixel circle."""
    col = GREEN if kind == 'plus' else RED
    c.shape([ellipse(x0, y0, x0 + d, y0 + d)], col[0], col[1])
    cx, cy = x0 + d / 2, y0 + d / 2
    if d < 11:                      # small: crisp one-pixel sign
        i, j = int(x0) + 2, int(y0) + 2
        sign = {'plus': [(i + 2, j + k) for k in range(5)] + [(i + k, j + 2) for k in range(5)],
                'minus': [(i + k, j + 2) for k in range(5)],
                'cross': [(i + k, j + k) for k in range(5)] + [(i + 4 - k, j + k) for k in range(5)]}
        c.px(WHITE, *sign[kind])
        return
    t = 3                           # bar thickness
    a = d / 2 - 2.5                 # half length
    if kind in ('plus', 'minus'):
        c.fill([rect(cx - a, cy - t / 2, cx + a, cy + t / 2)], WHITE)
    if kind == 'plus':
        c.fill([rect(cx - t / 2, cy - a, cx + t / 2, cy + a)], WHITE)
    if kind == 'cross':
        b = a * 0.72
        lw = 2.4
        c.fill([seg((cx - b, cy - b), (cx + b, cy + b), lw, False),
                seg((cx - b, cy + b), (cx + b, cy - b), lw, False)], WHITE)


def page(c, x0, y0, x1, y1, fold, lines=0, gap=2, col=PAPER):
    """Sheet of paper with a folded top-right corner and text lines."""
    c.shape([poly((x0, y0), (x1 - fold, y0), (x1, y0 + fold), (x1, y1), (x0, y1))],
            col[0], col[1])
    c.shape([poly((x1 - fold, y0), (x1 - fold, y0 + fold), (x1, y0 + fold))],
            col[2], col[1])
    for i in range(lines):
        y = y0 + fold + 1 + i * gap
        if y < y1 - 2:
            c.fill([rect(x0 + 2, y, x1 - 2 - (2 if i % 3 == 2 else 0), y + 1)],
                   TEXT_LINE)


# ---------------------------------------------------------------- list pictures
FRIEND = [".....oooooo.....",
          "...oossssssoo...",
          "..osssssssssso..",
          ".osssssssssssso.",
          ".osssessssessso.",
          ".osssessssessso.",
          ".osssssssssssso.",
          ".ossmssssssmsso.",
          ".osssmmmmmmssso.",
          "..osssssssssso..",
          "...oossssssoo...",
          "..oooooooooooo..",
          ".obbbbbbbbbbbbo.",
          "obbbbbbbbbbbbbbo",
          "obbbbbbbbbbbbbbo",
          "oooooooooooooooo"]


def l_friend(c, s):
    if c.scale == 1:
        c.art(0, 0, FRIEND, {'o': INK, 's': SKIN, 'e': INK, 'm': INK, 'b': BLUE[0]})
        return
    # The same face in shapes: pixel art only doubles at 2x.
    c.shape([rrect(0, 11, 16, 22, 4)], BLUE[0], INK, clip=[rect(0, 0, 16, 16)])
    c.shape([ellipse(1, 0, 15, 11)], SKIN, INK)
    c.fill([ellipse(4, 3.8, 6, 6.2), ellipse(10, 3.8, 12, 6.2)], INK)
    c.fill([ellipse(3.5, 3, 12.5, 9.2), erase(ellipse(3.5, 1.8, 12.5, 8.2))], INK, clip=[rect(0, 6.5, 16, 16)])


def l_family(c, s):
    person(c, 4.5, 1, 5, 9, 13, body=NAVY)
    person(c, 11.5, 1, 5, 9, 13, body=TEAL)
    person(c, 8, 7, 5, 8, 16, body=ORANGE)


def l_love(c, s):
    heart(c, 0.5, 1.5, 15.5)
    c.px(RED[2], (4, 4), (3, 5), (4, 5))


def heart(c, x0, y0, w):
    r = w * 0.27
    c.shape([circle(x0 + w * 0.28, y0 + r, r), circle(x0 + w * 0.72, y0 + r, r),
             poly((x0 + w * 0.035, y0 + r * 1.35), (x0 + w / 2, y0 + w * 0.86),
                  (x0 + w * 0.965, y0 + r * 1.35), (x0 + w / 2, y0 + r))],
            RED[0], RED[1])


def l_business(c, s):
    c.shape([rrect(5, 1, 11, 6, 1.5), erase(rect(7, 3, 9, 6))], BROWN[1])
    c.shape([rrect(0, 4, 16, 15, 2)], BROWN[0], BROWN[1])
    c.fill([rect(1, 8, 15, 9)], BROWN[1])
    c.shape([rect(6, 7, 10, 11)], YELLOW[0], YELLOW[1])


def l_other(c, s):
    c.shape([circle(8, 8, 7.5)], GREY[0], GREY[1])
    if c.scale > 1:
        c.glyph('?', 8, 8.3, 11, WHITE)
        return
    q = [".####.",
         "##..##",
         "....##",
         "...##.",
         "..##..",
         "..##..",
         "......",
         "..##.."]
    c.px(WHITE, *[(5 + x, 4 + y) for y, row in enumerate(q)
                  for x, ch in enumerate(row) if ch == '#'])


def l_asc(c, s):
    for i in range(4):
        c.fill([rect(7 - i, 6 + i, 9 + i, 7 + i)], SORT_GREY)


def l_desc(c, s):
    for i in range(4):
        c.fill([rect(7 - i, 9 - i, 9 + i, 10 - i)], SORT_GREY)


# ---------------------------------------------------------------- actions
# Each takes the canvas and its size (16 or 24).
SPARKLE_16 = ["....o....",
              "...oyo...",
              "...oyo...",
              ".ooyyyoo.",
              "oyyyyyyyo",
              ".ooyyyoo.",
              "...oyo...",
              "...oyo...",
              "....o...."]
SPARKLE_24 = [".....o.....",
              "....oyo....",
              "....oyo....",
              "...oyyyo...",
              ".ooyyyyyoo.",
              "oyyyyyyyyyo",
              ".ooyyyyyoo.",
              "...oyyyo...",
              "....oyo....",
              "....oyo....",
              ".....o....."]


def sparkle(c, cx, cy, R, r, w):
    """A four-pointed star."""
    pts = []
    for i in range(8):
        a = math.radians(90 - i * 45)
        d = R if i % 2 == 0 else r
        pts.append((cx + d * math.cos(a), cy - d * math.sin(a)))
    c.shape([poly(*pts)], YELLOW[0], YELLOW[1], w=w)


def a_new(c, s):
    if c.scale > 1:
        if s == 16:
            page(c, 3, 0, 15, 16, 4)
            sparkle(c, 4.5, 11.5, 4.6, 1.5, 0.75)
        else:
            page(c, 4, 0, 22, 24, 6)
            sparkle(c, 5.5, 17.5, 5.6, 1.8, 1.0)
        return
    if s == 16:
        page(c, 3, 0, 15, 16, 4)
        c.art(0, 7, SPARKLE_16, {'o': YELLOW[1], 'y': YELLOW[0]})
    else:
        page(c, 4, 0, 22, 24, 6)
        c.art(0, 12, SPARKLE_24, {'o': YELLOW[1], 'y': YELLOW[0]})


def folder(c, s):
    if s == 16:
        c.shape([poly((0, 2), (6, 2), (7, 4), (14, 4), (14, 15), (0, 15))], TAN[0], TAN[1])
        c.shape([poly((2.5, 7), (16, 7), (13.5, 15), (0, 15))], YELLOW[0], YELLOW[1])
    else:
        c.shape([poly((1, 3), (9, 3), (11, 6), (21, 6), (21, 22), (1, 22))], TAN[0], TAN[1])
        c.fill([rect(3, 8, 19, 9)], PAPER[0])
        c.shape([poly((4.5, 10), (24, 10), (20, 22), (1, 22))], YELLOW[0], YELLOW[1])


def a_open(c, s):
    folder(c, s)


def a_save(c, s):
    if s == 16:
        c.shape([poly((0, 0), (13, 0), (16, 3), (16, 16), (0, 16))], BLUE[0], BLUE[1])
        c.shape([rect(4, 0, 12, 6)], STEEL[0], STEEL[1])
        c.fill([rect(9, 1, 11, 5)], DARK[0])
        c.shape([rect(2, 9, 14, 16)], PAPER[0], PAPER[1])
        c.fill([rect(4, 11, 12, 12), rect(4, 13, 10, 14)], TEXT_LINE)
    else:
        c.shape([poly((1, 1), (19, 1), (23, 5), (23, 23), (1, 23))], BLUE[0], BLUE[1])
        c.shape([rect(6, 1, 18, 9)], STEEL[0], STEEL[1])
        c.fill([rect(13, 2, 16, 8)], DARK[0])
        c.shape([rect(4, 12, 20, 23)], PAPER[0], PAPER[1])
        c.fill([rect(6, 15, 18, 16), rect(6, 18, 15, 19)], TEXT_LINE)


def a_print(c, s):
    if s == 16:
        c.shape([rect(3, 0, 13, 7)], PAPER[0], PAPER[1])
        c.shape([rrect(0, 5, 16, 13, 1.5)], GREY[0], GREY[1])
        c.fill([rect(1, 6, 15, 7)], GREY[2])
        c.px(GREEN[0], (13, 8))
        c.shape([rect(3, 10, 13, 16)], PAPER[0], PAPER[1])
        c.fill([rect(5, 12, 11, 13), rect(5, 14, 10, 15)], TEXT_LINE)
    else:
        c.shape([rect(5, 0, 19, 10)], PAPER[0], PAPER[1])
        c.fill([rect(7, 3, 17, 4), rect(7, 5, 15, 6)], TEXT_LINE)
        c.shape([rrect(0, 8, 24, 19, 2)], GREY[0], GREY[1])
        c.fill([rect(1, 9, 23, 10)], GREY[2])
        c.shape([rect(18, 11, 21, 13)], GREEN[0], GREEN[1], w=0.5)
        c.shape([rect(5, 15, 19, 24)], PAPER[0], PAPER[1])
        c.fill([rect(7, 18, 17, 19), rect(7, 20, 15, 21)], TEXT_LINE)
        c.fill([rect(3, 15, 21, 16)], DARK[1])


SCISSORS_16 = ["..o..........o..",
               ".oso........oso.",
               ".osso......osso.",
               "..osso....osso..",
               "...osso..osso...",
               "....ossoosso....",
               ".....ossoso.....",
               "......osso......",
               ".....ososso.....",
               "....ossoosso....",
               ".ddddso..osdddd.",
               "drrrrd....drrrrd",
               "dr..rd....dr..rd",
               "dr..rd....dr..rd",
               "drrrrd....drrrrd",
               ".dddd......dddd."]


def cells_outlined(c, cells, fill, line):
    """Pixel set painted with a one-pixel outline around it (4-neighbours)."""
    ring = {(x + dx, y + dy) for x, y in cells
            for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1))} - set(cells)
    c.px(line, *[p for p in ring if 0 <= p[0] < c.size and 0 <= p[1] < c.size])
    c.px(fill, *cells)


def scissors(c, s):
    """Two crossed blades over two ring handles."""
    u = s / 16
    w = 0.75 if s == 16 else 1.0
    c.shape([seg((2.5 * u, 0.8 * u), (12 * u, 10.2 * u), 2.2 * u)], STEEL[0], STEEL[1], w=w)
    c.shape([seg((13.5 * u, 0.8 * u), (4 * u, 10.2 * u), 2.2 * u)], STEEL[0], STEEL[1], w=w)
    for cx in (3.4 * u, 12.6 * u):
        c.shape([circle(cx, 13 * u, 2.9 * u), erase(circle(cx, 13 * u, 1.3 * u))], RED[0], RED[1], w=w)


def a_cut(c, s):
    if c.scale > 1:
        scissors(c, s)
        return
    if s == 16:
        c.art(0, 0, SCISSORS_16, {'o': STEEL[1], 's': STEEL[0], 'd': RED[1], 'r': RED[0]})
        return
    a = {(2, 1), (3, 1)} | {(x, y) for y in range(2, 16) for x in range(y, y + 3)}
    cells_outlined(c, {(23 - x, y) for x, y in a}, STEEL[0], STEEL[1])
    cells_outlined(c, a, STEEL[0], STEEL[1])
    for cx in (4, 19):
        disc = {(x, y) for x in range(cx - 5, cx + 6) for y in range(14, 24)
                if (x - cx) ** 2 + (y - 19) ** 2 <= 19}
        hole = {(x, y) for x, y in disc if (x - cx) ** 2 + (y - 19) ** 2 <= 2}
        edge = {(x, y) for x, y in disc
                if any((x + dx, y + dy) not in disc for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)))}
        c.px(RED[0], *(disc - hole - edge))
        c.px(RED[1], *edge)
        c.clear([rect(x, y, x + 1, y + 1) for x, y in hole])


def a_copy(c, s):
    if s == 16:
        page(c, 0, 0, 10, 12, 3, lines=3)
        page(c, 5, 4, 16, 16, 3, lines=4)
    else:
        page(c, 1, 0, 15, 18, 5, lines=5)
        page(c, 8, 6, 23, 24, 5, lines=6)


def a_paste(c, s):
    if s == 16:
        c.shape([rrect(1, 2, 15, 16, 1.5)], BROWN[0], BROWN[1])
        c.shape([rect(3, 4, 13, 15)], PAPER[0], PAPER[1])
        c.fill([rect(5, 7, 11, 8), rect(5, 9, 11, 10), rect(5, 11, 9, 12)], TEXT_LINE)
        c.shape([rrect(5, 0, 11, 5, 1)], STEEL[0], STEEL[1])
    else:
        c.shape([rrect(2, 3, 22, 24, 2)], BROWN[0], BROWN[1])
        c.shape([rect(5, 6, 19, 22)], PAPER[0], PAPER[1])
        c.fill([rect(7, 10, 17, 11), rect(7, 13, 17, 14), rect(7, 16, 17, 17),
                rect(7, 19, 13, 20)], TEXT_LINE)
        c.shape([rrect(7, 0, 17, 7, 1.5)], STEEL[0], STEEL[1])
        c.fill([rect(10, 2, 14, 3)], DARK[0])


def a_find(c, s):
    if s == 16:
        c.shape([seg((10, 10), (14, 14), 4.0)], SLATE[0], SLATE[1])
        c.shape([circle(6.5, 6.5, 6.5)], SLATE[0], SLATE[1])
        c.shape([circle(6.5, 6.5, 4.5)], GLASS[0], DARK[1])
        c.px(GLASS[2], (4, 4), (5, 4), (4, 5))
    else:
        c.shape([seg((15, 15), (21.5, 21.5), 5.0)], SLATE[0], SLATE[1])
        c.shape([circle(10, 10, 9.5)], SLATE[0], SLATE[1])
        c.shape([circle(10, 10, 7)], GLASS[0], DARK[1])
        c.fill([seg((6, 9), (9, 6), 1.6)], GLASS[2])


def a_add(c, s):
    people_badge(c, s, 'plus')


def a_removes(c, s):
    people_badge(c, s, 'minus')


def a_removea(c, s):
    if s == 16:
        person(c, 11, 0, 5, 9, 9, body=NAVY)
        person(c, 5, 2, 6, 10, 15)
        badge(c, 7, 7, 9, 'cross')
    else:
        person(c, 15, 0, 7, 13, 15, body=NAVY)
        person(c, 8, 4, 8, 16, 24)
        badge(c, 11, 11, 13, 'cross')


def people_badge(c, s, kind):
    if s == 16:
        person(c, 6, 1, 6, 12, 15)
        badge(c, 7, 7, 9, kind)
    else:
        person(c, 9, 1, 9, 17, 23)
        badge(c, 11, 11, 13, kind)


def a_edit(c, s):
    if s == 16 and c.scale > 1:
        c.shape([rrect(0, 2, 14, 13, 1.5)], PAPER[0], PAPER[1])
        person_small(c, 4, 4, 6, 12)
        c.fill([rect(8, 5, 12, 6), rect(8, 7, 11, 8)], TEXT_LINE)
        pencil(c, (15.2, 6.8), (7.6, 14.4), 3.6)
    elif s == 16:
        c.shape([rrect(0, 2, 14, 13, 1.5)], PAPER[0], PAPER[1])
        c.art(1, 4, ["..##..",
                     ".####.",
                     ".####.",
                     "..##..",
                     "......",
                     ".####.",
                     "######",
                     "######"], {'#': BLUE[0]})
        c.fill([rect(8, 5, 12, 6), rect(8, 7, 11, 8)], TEXT_LINE)
        pencil(c, (15.2, 6.8), (7.6, 14.4), 3.6)
    else:
        c.shape([rrect(0, 3, 21, 19, 2)], PAPER[0], PAPER[1])
        person_small(c, 6, 6, 7, 17)
        c.fill([rect(11, 7, 18, 8), rect(11, 10, 17, 11), rect(11, 13, 15, 14)], TEXT_LINE)
        pencil(c, (23, 10), (11.3, 21.7), 5.0)


def person_small(c, cx, top, w, bottom):
    """Flat person drawn on a card (no outline, one colour)."""
    hd = w * 0.55
    c.fill([ellipse(cx - w / 2, top + hd * 0.9, cx + w / 2, bottom + (bottom - top - hd) * 0.9)],
           BLUE[0], clip=[rect(0, 0, 99, bottom)])
    c.fill([circle(cx, top + hd / 2, hd / 2 + 0.4)], PAPER[0])
    c.fill([circle(cx, top + hd / 2, hd / 2 - 0.3)], BLUE[0])


def pencil(c, back, tip, w):
    """Pencil from its back end to its tip."""
    (x0, y0), (x1, y1) = back, tip
    dx, dy = x1 - x0, y1 - y0
    n = math.hypot(dx, dy)
    ux, uy = dx / n, dy / n
    ox, oy = -uy * w / 2, ux * w / 2
    cone = w * 1.1
    bx, by = x1 - ux * cone, y1 - uy * cone
    body = poly((x0 + ox, y0 + oy), (bx + ox, by + oy), (bx - ox, by - oy), (x0 - ox, y0 - oy))
    wood = poly((bx + ox, by + oy), (x1, y1), (bx - ox, by - oy))
    c.shape([body, wood], YELLOW[0], DARK[1])
    c.shape([poly((bx + ox, by + oy), (x1 + 0.2 * ux, y1 + 0.2 * uy), (bx - ox, by - oy))],
            (236, 204, 156), DARK[1])
    e = w * 0.7
    c.shape([poly((x0 + ox, y0 + oy), (x0 + ux * e + ox, y0 + uy * e + oy),
                  (x0 + ux * e - ox, y0 + uy * e - oy), (x0 - ox, y0 - oy))], RED[0], DARK[1])
    t = cone * 0.38
    c.fill([poly((x1 - ux * t + ox * 0.4, y1 - uy * t + oy * 0.4), (x1 + 0.3 * ux, y1 + 0.3 * uy),
                 (x1 - ux * t - ox * 0.4, y1 - uy * t - oy * 0.4))], DARK[1])


def a_mail(c, s):
    if s == 16:
        c.shape([rect(0, 2, 16, 14)], PAPER[0], PAPER[1])
        c.fill([seg((1, 3), (8, 9), 1.2), seg((15, 3), (8, 9), 1.2)], PAPER[1])
    else:
        c.shape([rect(0, 4, 24, 21)], PAPER[0], PAPER[1])
        c.fill([seg((1, 6), (12, 14), 1.3), seg((23, 6), (12, 14), 1.3)], PAPER[1])
        c.fill([seg((1, 20), (9, 12.5), 1.0), seg((23, 20), (15, 12.5), 1.0)], PAPER[2])


def a_web(c, s):
    # odd diameter so that the one-pixel grid lines sit on pixel centres
    m = (s - 1) / 2
    r = m
    c.shape([circle(m, m, r)], BLUE[0], BLUE[1])
    grid, inner = BLUE[2], [circle(m, m, r - 1)]
    half = 0.5
    lines = [rect(m - half, 0, m + half, s), rect(0, m - half, s, m + half)]
    for dy in ((-4, 4) if s == 16 else (-6, 6)):
        lines.append(rect(0, m + dy - half, s, m + dy + half))
    rx = 3.6 if s == 16 else 5.4
    lines += [ellipse(m - rx, 0, m + rx, 2 * m + 1),
              erase(ellipse(m - rx + 1, 1, m + rx - 1, 2 * m))]
    c.fill(lines, grid, clip=inner)


def curved_arrow(c, s, mirror):
    """A thick arc over the top ending in an arrowhead that points down:
    on the left for undo, on the right (mirror) for redo."""
    u = s / 24
    cx, cy, ro, ri = 13.5 * u, 14 * u, 8.5 * u, 4.5 * u

    def at(r, deg):
        x = cx + r * math.cos(math.radians(deg))
        y = cy - r * math.sin(math.radians(deg))
        return (s - x if mirror else x, y)

    angles = [180 - i * 7.5 for i in range(29)]  # from the left over the top to below the right
    band = [at(ro, a) for a in angles] + [at(ri, a) for a in reversed(angles)]
    mid = (ro + ri) / 2
    half = (ro - ri) / 2 + 3.2 * u
    x0 = cx - mid
    head = [(x0 - half, cy - 0.5 * u), (x0 + half, cy - 0.5 * u), (x0, cy + 6.5 * u)]
    if mirror:
        head = [(s - x, y) for x, y in head]
    c.shape([poly(*band), poly(*head)], BLUE[0], BLUE[1], w=1.0 if s == 24 else 0.75)


def sync_arrow(c, s, start, end, col):
    """A thick arc running clockwise from angle start to angle end (degrees,
    counter-clockwise from the right), ending in an arrowhead."""
    u = s / 24
    cx = cy = s / 2
    ro, ri = 10.5 * u, 6 * u

    def at(r, deg):
        return (cx + r * math.cos(math.radians(deg)), cy - r * math.sin(math.radians(deg)))

    steps = 16
    angles = [start + (end - start) * i / steps for i in range(steps + 1)]
    band = [at(ro, a) for a in angles] + [at(ri, a) for a in reversed(angles)]
    mid, half = (ro + ri) / 2, (ro - ri) / 2 + 2.6 * u
    head = [at(mid - half, end), at(mid + half, end), at(mid, end - 40)]
    c.shape([poly(*band), poly(*head)], col[0], col[1], w=1.0 if s == 24 else 0.75)


def a_sync(c, s):
    sync_arrow(c, s, 165, 30, BLUE)
    sync_arrow(c, s, 345, 210, GREEN)


def a_undo(c, s):
    curved_arrow(c, s, False)


def a_redo(c, s):
    curved_arrow(c, s, True)


# ---------------------------------------------------------------- main icon
def address_book(c, u, outline=1.5):
    """The program's icon, drawn on a 48-unit grid scaled by u."""
    def R(x0, y0, x1, y1, r=0):
        return rrect(x0 * u, y0 * u, x1 * u, y1 * u, r * u) if r else rect(x0 * u, y0 * u, x1 * u, y1 * u)
    w = outline
    # index tabs on the right edge
    for i, col in enumerate((RED, YELLOW, GREEN)):
        y = 10 + i * 9
        c.shape([R(36, y, 46, y + 7, 1.5)], col[0], col[1], w=w)
    # cover and spine
    c.shape([R(4, 2, 42, 46, 3.5)], BLUE[0], BLUE[1], w=w)
    c.shape([lrrect(4 * u, 2 * u, 12 * u, 46 * u, 3.5 * u)], NAVY[0], BLUE[1], w=w)
    for i in range(5):
        y = 7.5 + i * 8
        c.shape([R(6.5, y, 14.5, y + 3, 1.5)], STEEL[0], GREY[1], w=w * 0.8)
    # card with a person
    c.shape([R(17, 9, 38, 39, 2.5)], PAPER[0], PAPER[1], w=w)
    cx = 27.5 * u
    c.shape([ellipse(cx - 7.5 * u, 23 * u, cx + 7.5 * u, 45 * u)], BLUE[0], INK, w=w,
            clip=[rect(0, 0, 99 * u, 33.5 * u)])
    c.shape([circle(cx, 18.5 * u, 5.5 * u)], SKIN, INK, w=w)


# ---------------------------------------------------------------- splash
def font(bold):
    name = 'DejaVuSans-Bold.ttf' if bold else 'DejaVuSans.ttf'
    for d in ('/usr/share/fonts/truetype/dejavu', '/usr/share/fonts/dejavu'):
        if os.path.exists(os.path.join(d, name)):
            return os.path.join(d, name)
    try:
        return subprocess.check_output(
            ['fc-match', '-f', '%{file}', 'DejaVu Sans:bold' if bold else 'DejaVu Sans'],
            text=True).strip()
    except (OSError, subprocess.CalledProcessError):
        raise SystemExit('DejaVu fonts not found (install fonts-dejavu-core)')


def splash(f=1):
    """The splash picture, f pixels to each of its 480 x 320 points."""
    W, H = 480 * f, 320 * f
    img = Image.new('RGB', (W, H))
    top, bot = (252, 253, 255), (222, 234, 248)
    d = ImageDraw.Draw(img)
    for y in range(H):
        t = y / (H - 1)
        d.line([(0, y), (W, y)], fill=tuple(round(a + (b - a) * t) for a, b in zip(top, bot)))
    # accent strip
    d.rectangle([0, H - 12 * f, W, H], fill=BLUE[1])
    d.rectangle([0, H - 16 * f, W, H - 13 * f], fill=BLUE[0])
    # icon
    c = Canvas(160 * f, 4)
    address_book(c, 160 * f / 48, outline=1.2 * f)
    icon = c.reduced()
    img.paste(icon.convert('RGB'), (36 * f, 72 * f), icon)
    # text, left-aligned beside the icon
    x = 222 * f
    d.text((x, 92 * f), 'Dorvane', font=ImageFont.truetype(font(True), 46 * f), fill=BLUE[1])
    d.text((x + 2 * f, 152 * f), 'Contact book', font=ImageFont.truetype(font(False), 22 * f),
           fill=(70, 84, 104))
    d.line([(x + 2 * f, 190 * f), (W - 40 * f, 190 * f)], fill=BLUE[2], width=2 * f)
    d.text((x + 2 * f, 202 * f), 'Version 2.3', font=ImageFont.truetype(font(False), 16 * f),
           fill=(96, 110, 128))
    return img


# ---------------------------------------------------------------- desktop icons
# The icon at the desktop's sizes, with real transparency: (size, work scale,
# outline in pixels). 48 and 128 are drawn as the program's own icons are;
# below 48 a whole-pixel outline would swallow the tabs and the card.
DESKTOP_SIZES = ((16, 8, 0.5), (22, 8, 0.5), (24, 8, 0.5), (32, 8, 0.75), (48, 8, 1.0),
                 (64, 8, 1.5), (128, 4, 3.0), (256, 2, 6.0))


def desktop_icons():
    out = os.path.join(OUT, 'icons')
    os.makedirs(out, exist_ok=True)
    for size, k, outline in DESKTOP_SIZES:
        c = Canvas(size, k)
        address_book(c, size / 48, outline=outline)
        c.reduced().save(os.path.join(out, 'dorvane-%d.png' % size))
    c = SvgCanvas(48)
    address_book(c, 1.0, outline=1.0)
    with open(os.path.join(out, 'dorvane.svg'), 'w') as f:
        f.write(c.svg())

# ---------------------------------------------------------------- output
LIST = {'lFriend': l_friend, 'lFamily': l_family, 'lLove': l_love,
        'lBusiness': l_business, 'lOther': l_other, 'lAsc': l_asc, 'lDesc': l_desc}
ACTIONS = {'New': a_new, 'Open': a_open, 'Save': a_save, 'Print': a_print,
           'Cut': a_cut, 'Copy': a_copy, 'Paste': a_paste, 'Find': a_find,
           'Add': a_add, 'Edit': a_edit, 'Removes': a_removes, 'Removea': a_removea,
           'Mail': a_mail, 'Web': a_web, 'Undo': a_undo, 'Redo': a_redo, 'Sync': a_sync}
def save(img, name):
    img.save(os.path.join(OUT, name + '.png'))


def small(size, fn, scale):
    """One list, menu or tool picture: keyed at its own size, with real
    transparency at 2x."""
    c = Canvas(size, 8 // scale, scale)
    fn(c, size)
    return c.keyed() if scale == 1 else c.reduced()


def main():
    for scale, suffix in ((1, ''), (2, '@2x')):
        for name, fn in LIST.items():
            save(small(16, fn, scale), name + suffix)
        for name, fn in ACTIONS.items():
            for prefix, s in (('m', 16), ('t', 24)):
                save(small(s, fn, scale), prefix + name + suffix)
        save(splash(scale), 'splash' + suffix)
    c = Canvas(48)
    address_book(c, 1.0, outline=1.0)
    save(c.keyed(), 'mainIcon')
    c = Canvas(128, 4)
    address_book(c, 128 / 48, outline=3.0)
    save(c.reduced(), 'mainIcon128')
    desktop_icons()



if __name__ == '__main__':
    main()
