/*
 * Keeps a picture in a framebuffer object, made of a colour texture and a depth-stencil
 * renderbuffer, and moves it by blits. fit must succeed before drawInto or copyTo, since these use
 * the stored handles and size unchecked. Both change the GL bindings, so a caller takes
 * currentTarget first and hands it to restoreTarget when done with the layers. Builds whose GL
 * headers lack the needed declarations get stubs whose fit reports false.
 */
#include "ui/offscreen_layer.hpp"

#include "OpenGL-include.hpp"

namespace tandro::ui {

#if defined(GL_GLEXT_PROTOTYPES) && defined(GL_READ_FRAMEBUFFER)

OffscreenLayer::~OffscreenLayer()
{
    release();
}

void OffscreenLayer::release()
{
    if (framebuffer != 0)
        glDeleteFramebuffers(1, &framebuffer);
    if (stencil != 0)
        glDeleteRenderbuffers(1, &stencil);
    if (colour != 0)
        glDeleteTextures(1, &colour);
    // Zeroed handles make a second release do nothing and send the next fit past its early return.
    framebuffer = colour = stencil = 0;
    width = height = 0;
}

bool OffscreenLayer::fit(uint32_t w, uint32_t h)
{
    if (unsupported || w == 0 || h == 0)
        return false;
    // Reached on every painted frame, so an unchanged size costs only this comparison and keeps
    // the picture; any other size discards it.
    if (framebuffer != 0 && w == width && h == height)
        return true;
    release();
    // Creating the storage rebinds the framebuffer and the 2D texture. Both bindings are read
    // first and put back, so the frame already begun keeps its draw target.
    const DrawTarget before = currentTarget();
    GLint boundTexture = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &boundTexture);

    glGenTextures(1, &colour);
    glBindTexture(GL_TEXTURE_2D, colour);
    // The default minifying filter expects mipmaps, and this texture has level 0 only.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(w), static_cast<GLsizei>(h), 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(boundTexture));
    // The vector painter fills non-convex shapes through the stencil buffer.
    glGenRenderbuffers(1, &stencil);
    glBindRenderbuffer(GL_RENDERBUFFER, stencil);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, static_cast<GLsizei>(w), static_cast<GLsizei>(h));
    glBindRenderbuffer(GL_RENDERBUFFER, 0);

    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, stencil);
    const bool complete = framebuffer != 0 && glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (complete) {
        // The painter expects a zero stencil; every fill leaves it zero again.
        glStencilMask(0xffffffffu);
        glClearStencil(0);
        glClear(GL_STENCIL_BUFFER_BIT);
    }
    restoreTarget(before);
    if (!complete) {
        release();
        // Remembered for the life of the layer: later calls return false at once, whatever the
        // size, instead of creating and deleting objects on every frame.
        unsupported = true;
        return false;
    }
    width = w;
    height = h;
    return true;
}

void OffscreenLayer::drawInto() const
{
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glViewport(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height));
}

void OffscreenLayer::copyTo(const OffscreenLayer& other) const
{
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, other.framebuffer);
    const GLint w = static_cast<GLint>(width);
    const GLint h = static_cast<GLint>(height);
    // Source and destination rectangles are equal, so pixels map one to one. Only colour is
    // copied; the other layer keeps its own zeroed stencil.
    glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
}

void OffscreenLayer::copyTo(const DrawTarget& window) const
{
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(window.framebuffer));
    const GLint w = static_cast<GLint>(width);
    const GLint h = static_cast<GLint>(height);
    glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    // The blit left reading and drawing bound to different framebuffers; this joins them on the
    // window again and sets its viewport.
    restoreTarget(window);
}

DrawTarget OffscreenLayer::currentTarget()
{
    DrawTarget t{};
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &t.framebuffer);
    glGetIntegerv(GL_VIEWPORT, t.viewport);
    return t;
}

void OffscreenLayer::restoreTarget(const DrawTarget& t)
{
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(t.framebuffer));
    glViewport(t.viewport[0], t.viewport[1], t.viewport[2], t.viewport[3]);
}

#else // no framebuffer objects in this build: the window paints every frame whole

OffscreenLayer::~OffscreenLayer() = default;
void OffscreenLayer::release() {}
bool OffscreenLayer::fit(uint32_t, uint32_t) { return false; }
void OffscreenLayer::drawInto() const {}
void OffscreenLayer::copyTo(const OffscreenLayer&) const {}
void OffscreenLayer::copyTo(const DrawTarget&) const {}
DrawTarget OffscreenLayer::currentTarget() { return DrawTarget{}; }
void OffscreenLayer::restoreTarget(const DrawTarget&) {}

#endif

} // namespace tandro::ui
